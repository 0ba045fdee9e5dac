// The keyring through libsecret, against a real gnome-keyring-daemon on a private session
// bus, or a bus with no Secret Service at all; run_keyring_tests.sh starts either. The
// daemon case runs last, as it locks the keyring at its end.
#include "config/keyring.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace meshdeck {
namespace {

using Status = SecretStore::Status;

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::array<char, 256> buf{};
        while (std::fgets(buf.data(), buf.size(), p)) out += buf.data();
        pclose(p);
    }
    return out;
}

// Whether any file under `dir` holds `text` as it is.
bool anyFileHolds(const std::string& dir, const std::string& text) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), {});
        if (content.find(text) != std::string::npos) return true;
    }
    return false;
}

bool mode(const char* want) {
    const char* m = std::getenv("MESHDECK_KEYRING_TEST");
    return m && std::string(m) == want;
}

TEST(Keyring, SavesReadsAndRemovesInTheDesktopsKeyring) {
    if (!mode("daemon")) GTEST_SKIP() << "run by run_keyring_tests.sh with a keyring daemon";
    const std::string token = "cf-token-4b8e1d2a9c7f";
    Keyring keyring("dev.quillon.meshdeck");
    EXPECT_EQ(keyring.lookup("CLOUDFLARE_API_TOKEN").status, Status::absent);
    auto saved = keyring.store("CLOUDFLARE_API_TOKEN", "Meshdeck: Cloudflare API token", token);
    ASSERT_TRUE(saved.ok()) << saved.error().text;
    // What another client of the keyring finds under the service and the key.
    EXPECT_EQ(run("secret-tool lookup service dev.quillon.meshdeck key CLOUDFLARE_API_TOKEN"),
              token);
    EXPECT_FALSE(anyFileHolds(std::getenv("HOME"), token)) << "a file holds the token as it is";
    // A second client (a restart) reads it from the keyring itself.
    Keyring restarted("dev.quillon.meshdeck");
    auto found = restarted.lookup("CLOUDFLARE_API_TOKEN");
    EXPECT_EQ(found.status, Status::found);
    EXPECT_EQ(found.value, token);
    ASSERT_TRUE(restarted.remove("CLOUDFLARE_API_TOKEN").ok());
    EXPECT_EQ(run("secret-tool lookup service dev.quillon.meshdeck key CLOUDFLARE_API_TOKEN"), "");
    EXPECT_EQ(restarted.lookup("CLOUDFLARE_API_TOKEN").status, Status::absent);
}

TEST(Keyring, WithoutAPromptALockedKeyringIsSaidLockedAndNeverOpened) {
    if (!mode("daemon")) GTEST_SKIP() << "run by run_keyring_tests.sh with a keyring daemon";
    const std::string token = "cf-token-locked-7a1f";
    Keyring keyring("dev.quillon.meshdeck");
    ASSERT_TRUE(keyring.store("CLOUDFLARE_API_TOKEN", "label", token).ok());
    // What the headless modes ask: found while the keyring is open...
    Keyring headless("dev.quillon.meshdeck", {.prompt = false});
    auto found = headless.lookup("CLOUDFLARE_API_TOKEN");
    EXPECT_EQ(found.status, Status::found);
    EXPECT_EQ(found.value, token);
    EXPECT_EQ(headless.lookup("UMAMI_API_KEY").status, Status::absent);
    // ...and once it is locked, said to be locked, at once, and still locked after.
    run("dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
        "org.freedesktop.Secret.Service.Lock "
        "array:objpath:/org/freedesktop/secrets/collection/login");
    Keyring later("dev.quillon.meshdeck", {.prompt = false});
    auto locked = later.lookup("CLOUDFLARE_API_TOKEN");
    EXPECT_EQ(locked.status, Status::unavailable);
    EXPECT_TRUE(locked.locked);
    EXPECT_EQ(credentialChain::unavailableNote(locked), "keyring locked");
    EXPECT_NE(run("secret-tool search --all service dev.quillon.meshdeck 2>&1"), "");
}

// On a bus that offers no Secret Service, and with no session bus at all.
TEST(Keyring, NoSecretServiceOnTheBusIsUnavailableAtOnce) {
    if (!mode("none")) GTEST_SKIP() << "run by run_keyring_tests.sh on a bus without one";
    Keyring keyring("dev.quillon.meshdeck");
    const auto start = std::chrono::steady_clock::now();
    auto answer = keyring.lookup("CLOUDFLARE_API_TOKEN");
    EXPECT_EQ(answer.status, Status::unavailable);
    EXPECT_FALSE(answer.error.empty());
    // Said to be no keyring at all, which the set-up form tells in its own words.
    auto stored = keyring.store("CLOUDFLARE_API_TOKEN", "label", "x");
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error().kind, ErrorKind::noService) << stored.error().text;
    auto removed = keyring.remove("CLOUDFLARE_API_TOKEN");
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().kind, ErrorKind::noService) << removed.error().text;
    Keyring headless("dev.quillon.meshdeck", {.prompt = false});
    auto none = headless.lookup("CLOUDFLARE_API_TOKEN");
    EXPECT_EQ(none.status, Status::unavailable);
    EXPECT_EQ(credentialChain::unavailableNote(none), "no keyring");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace meshdeck
