// The Cloudflare set-up form through the app record: opening, validation, saving to the
// keyring (a stand-in) and cancelling.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <mutex>

#include "cloudflare/fetch.h"
#include "config/secrets.h"
#include "config/settings.h"
#include "support/fakes.h"
#include "support/scratch.h"
#include "support/screen_fixture.h"

namespace meshdeck {
namespace {

using testing::MapKeyring;
using testing::ScopedEnv;
using testing::TempDir;
using testing::Tree;

// Keeps what the app posts until the test runs it.
struct PostingHost final : ui::WindowHost {
    std::mutex mu;
    std::vector<std::function<void()>> tasks;
    void post(std::function<void()> task) override {
        std::lock_guard lock(mu);
        tasks.push_back(std::move(task));
    }
    void contentChanged() override {}
    // Runs what was posted, waiting up to two seconds for something to come.
    bool runPosted() {
        for (int i = 0; i < 200; ++i) {
            std::vector<std::function<void()>> now;
            {
                std::lock_guard lock(mu);
                now.swap(tasks);
            }
            for (auto& t : now) t();
            if (!now.empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

class Setup : public testing::ScreenTest {
  protected:
    void SetUp() override {
        setSecretStore(keyring);
        a.win = &host;
        a.fetchCF = [] { return cfSnapshot{}; };  // the refresh after a save
        cfSnapshot missing;
        missing.MissingToken = true;
        a.setCF(missing);
        a.screen = Screen::cloudflare;
    }
    void TearDown() override {
        a.detachWindow();
        setSecretStore(nullptr);
    }
    void press(const std::string& label) {
        Tree t = build();
        ASSERT_GE(t.find(label), 0) << label;
        click(t.at(t.find(label)));
        build();
    }

    TempDir config;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path()};
    ScopedEnv cfToken{"CLOUDFLARE_API_TOKEN", std::nullopt};
    ScopedEnv cfShort{"CF_API_TOKEN", std::nullopt};
    std::shared_ptr<MapKeyring> keyring = std::make_shared<MapKeyring>();
    PostingHost host;
};

TEST_F(Setup, SaveStoresTheTokenInTheKeyringAndNothingElse) {
    press("Set up");
    EXPECT_TRUE(a.cfSetup.open);
    ASSERT_NE(frame.editing(), nullptr);  // the token field has the focus
    for (const char* bad : {"", "   "}) {
        a.cfSetup.token = bad;
        press("Save");
        EXPECT_TRUE(build().has("Enter the API token")) << bad;
    }
    EXPECT_TRUE(keyring->items.empty());

    Tree form = build();
    click(form.at(form.findKind(ui::Kind::TextField)));  // back into the field from "Save"
    frame.typed(" 3k9WQZt-token ");
    build();
    press("Save");
    ASSERT_TRUE(host.runPosted());
    ASSERT_TRUE(host.runPosted());  // the refresh the save started, with the new token
    EXPECT_FALSE(a.cfSetup.open);
    EXPECT_TRUE(a.cfSetup.token.empty());  // not kept in the form
    EXPECT_EQ(keyring->items["CLOUDFLARE_API_TOKEN"], "3k9WQZt-token");
    EXPECT_EQ(readSettings()[kCFTokenSaved], kInKeyring);
    // The settings file says where the token is, never what it is.
    EXPECT_EQ(testing::readFile(settingsPath()).find("3k9WQZt"), std::string::npos);
    EXPECT_EQ(loadCloudflareToken(),
              (std::pair<std::string, std::string>{"3k9WQZt-token", "the keyring"}));

    // Removing it from the form: gone from the keyring and the settings.
    a.command(ui::Command::Settings);
    press("Remove saved credentials");
    ASSERT_TRUE(host.runPosted());
    ASSERT_TRUE(host.runPosted());  // and its refresh
    EXPECT_TRUE(keyring->items.empty());
    EXPECT_EQ(readSettings().count(kCFTokenSaved), 0u);
}

TEST_F(Setup, WithoutAKeyringTheFileIsOfferedAndReplacedOnlyWhenAsked) {
    keyring->refuses = true;
    a.command(ui::Command::Settings);
    build();
    frame.typed("file-token");
    press("Save");
    ASSERT_TRUE(host.runPosted());
    EXPECT_TRUE(a.cfSetup.open);
    const std::string path = config.file("meshdeck/cloudflare.env");
    EXPECT_TRUE(
        build().has("No keyring took it (Cannot create an item in a locked collection); "
                    "write it to " +
                    path + " instead?"));
    press("Write to cloudflare.env");
    EXPECT_EQ(testing::readFile(path), "CLOUDFLARE_API_TOKEN=file-token\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(host.runPosted());  // the refresh it started
    EXPECT_FALSE(a.cfSetup.open);

    // Once more: the file is there, and only a second, explicit "Replace" replaces it.
    a.command(ui::Command::Settings);
    build();
    frame.typed("second-token");
    press("Save");
    ASSERT_TRUE(host.runPosted());
    press("Write to cloudflare.env");
    EXPECT_TRUE(build().has(path + " exists: replace it?"));
    EXPECT_EQ(testing::readFile(path), "CLOUDFLARE_API_TOKEN=file-token\n");
    press("Replace");
    EXPECT_EQ(testing::readFile(path), "CLOUDFLARE_API_TOKEN=second-token\n");
    ASSERT_TRUE(host.runPosted());
}

TEST_F(Setup, CancelAndEscapeCloseTheFormAndForgetWhatWasTyped) {
    a.command(ui::Command::Settings);
    build();
    frame.typed("half-typed");
    build();
    EXPECT_EQ(a.cfSetup.token, "half-typed");
    a.command(ui::Command::Dismiss);
    EXPECT_FALSE(a.cfSetup.open);
    EXPECT_TRUE(a.cfSetup.token.empty());
    EXPECT_EQ(a.screen, Screen::cloudflare);  // Escape closed the form, not the screen
    press("Set up");
    press("Cancel");
    EXPECT_FALSE(a.cfSetup.open);
    EXPECT_TRUE(keyring->items.empty());
}

}  // namespace
}  // namespace meshdeck
