/*
 * Tests how the Umami settings are put together, how error texts are drawn from answers, and how a
 * configuration becomes a token. loadUmamiConfig merges environment variables, the env file and
 * saved settings, and the tests change these sources between loads to see which one wins.
 * umamiResolveToken then takes a token or key from the configuration or signs in with the
 * password, keeping the result in a cache shared between calls. Tests that count sign-ins
 * therefore depend on when umamiClearCachedToken is called.
 */
#include "umami/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "config/settings.h"
#include "support/fakes.h"
#include "umami/fake_umami.h"
#include "umami/umami_env.h"

namespace meshdeck {
namespace {

using namespace std::chrono_literals;
using testing::FakeUmami;

class UmamiConfig : public testing::UmamiEnv {};

// The empty argument stands for no saved credentials, so just the defaults, the variables and the
// file play a part.
TEST_F(UmamiConfig, DefaultsAndTrailingSlashes) {
    umamiConfig cfg = loadUmamiConfig({});
    EXPECT_EQ(cfg.BaseURL, "http://localhost:3000");
    EXPECT_EQ(cfg.WebsiteID, "00000000-0000-0000-0000-000000000000");
    EXPECT_FALSE(hasAuth(cfg));
    EXPECT_EQ(cfg.AuthSource, "");

    // Spaces and closing slashes are trimmed after the value has been chosen: "///" ends up empty
    // and does not bring the default back.
    struct Case {
        std::string value, want;
    } cases[] = {{"https://a.example.com/", "https://a.example.com"},
                 {"https://a.example.com///", "https://a.example.com"},
                 {"///", ""},
                 {"  https://b.example.com  ", "https://b.example.com"}};
    for (const auto& c : cases) {
        env("UMAMI_BASE_URL", c.value);
        EXPECT_EQ(loadUmamiConfig({}).BaseURL, c.want) << c.value;
    }
}

TEST_F(UmamiConfig, LookupOrderAndLabels) {
    // The lookup goes key by key, trying the environment and then the file for one key before
    // turning to the next. UMAMI_API_TOKEN comes before UMAMI_TOKEN, so its value in the file is
    // found first. AuthSource is worked out separately and can name a different place.
    writeFile("UMAMI_API_TOKEN=file-token\nUMAMI_WEBSITE_ID=file-site\nUMAMI_USERNAME=file-user\n");
    env("UMAMI_WEBSITE_ID", "   ");  // blank counts as unset
    env("UMAMI_TOKEN", "env-short-token");
    umamiConfig cfg = loadUmamiConfig({});
    EXPECT_EQ(cfg.WebsiteID, "file-site");
    EXPECT_EQ(cfg.APIToken, "file-token");  // the file's first key beats the environment's second
    EXPECT_EQ(cfg.AuthSource, "UMAMI_TOKEN");  // the first variable present names the source
    env("UMAMI_API_TOKEN", "env-token");
    EXPECT_EQ(loadUmamiConfig({}).APIToken, "env-token");

    // The label names the first variable present, not where the value in use came from.
    writeFile("UMAMI_API_TOKEN=file-token\n");
    // A ScopedEnv given nullopt keeps its variable unset for as long as the object lives, so both
    // need names that last to the end of the test.
    testing::ScopedEnv noToken("UMAMI_TOKEN", std::nullopt),
        noApiToken("UMAMI_API_TOKEN", std::nullopt);
    env("UMAMI_API_KEY", "env-key");
    cfg = loadUmamiConfig({});
    EXPECT_EQ(cfg.APIToken, "file-token");
    EXPECT_EQ(cfg.APIKey, "env-key");
    EXPECT_EQ(cfg.AuthSource, "UMAMI_API_KEY");
}

TEST_F(UmamiConfig, PasswordSignInLabels) {
    // The quotes around the password belong to the file's syntax and are not part of the value;
    // the space inside them is kept.
    writeFile("UMAMI_USERNAME=admin\nUMAMI_PASSWORD=\"p@ss word\"\n");
    umamiConfig cfg = loadUmamiConfig({});
    EXPECT_TRUE(hasAuth(cfg));
    EXPECT_EQ(cfg.Password, "p@ss word");
    EXPECT_EQ(cfg.AuthSource, filePath());
    // One variable is enough to change the label, although the password still comes from the file.
    env("UMAMI_USERNAME", "envadmin");
    EXPECT_EQ(loadUmamiConfig({}).AuthSource, "UMAMI_USERNAME");

    // A password without a username cannot sign in, so it does not count as a credential and no
    // source is named.
    writeFile("UMAMI_PASSWORD=only-password\n");
    testing::ScopedEnv noUser("UMAMI_USERNAME", std::nullopt);
    cfg = loadUmamiConfig({});
    EXPECT_FALSE(hasAuth(cfg));
    EXPECT_EQ(cfg.AuthSource, "");

    // A file that fails part way contributes nothing.
    writeFile("UMAMI_API_TOKEN=t\n" + std::string(70000, 'x') + "\n");
    // The first line alone would be a usable token. The 70,000-character line after it makes the
    // reading fail, and the token is dropped too.
    EXPECT_FALSE(hasAuth(loadUmamiConfig({})));
    // The result is the first name in the list that is set; noUser still keeps UMAMI_USERNAME
    // unset here, so the search goes on to PATH.
    EXPECT_EQ(firstEnvPresent({"UMAMI_TOKEN", "UMAMI_USERNAME", "PATH"}), "PATH");
}

TEST_F(UmamiConfig, TheFileIsReadAfreshAtEveryFetch) {
    writeFile("UMAMI_API_KEY=one\n");
    EXPECT_EQ(loadUmamiConfig({}).APIKey, "one");
    // The new content replaces the old completely, so a key that is gone from the file must be
    // gone from the next configuration too.
    writeFile("UMAMI_USERNAME=u\nUMAMI_PASSWORD=p\n");
    umamiConfig cfg = loadUmamiConfig({});
    EXPECT_EQ(cfg.APIKey, "");
    EXPECT_EQ(cfg.Username, "u");
    std::filesystem::remove(filePath());
    EXPECT_FALSE(hasAuth(loadUmamiConfig({})));
}

TEST_F(UmamiConfig, AFileOthersCanReadIsUsedAndNamed) {
    std::string path = writeFile("UMAMI_API_KEY=one\n");
    // 0644 lets the group and others read the file. That leads to a warning and not to a refusal,
    // and the warning is gone at the first load after the mode is back to 0600.
    chmod(path.c_str(), 0644);
    umamiConfig cfg = loadUmamiConfig({});
    EXPECT_EQ(cfg.APIKey, "one");
    EXPECT_EQ(cfg.FileWarning, path + " can be read by other users: chmod 600 " + path);
    chmod(path.c_str(), 0600);
    EXPECT_EQ(loadUmamiConfig({}).FileWarning, "");
}

TEST_F(UmamiConfig, WhatWasSavedFromTheWindowComesAfterTheVariablesAndTheFile) {
    auto keyring = std::make_shared<testing::MapKeyring>();
    // The chain shares this keyring object, so the items set next and the lock set further down
    // are seen through `saved`.
    const credentialChain saved(keyring);
    keyring->items = {{"UMAMI_PASSWORD", "saved-pw"}, {"UMAMI_API_KEY", "never-noted"}};
    ASSERT_TRUE(saveSettings({{kUmamiBaseURLSetting, "https://saved.example.com"},
                              {kUmamiWebsiteSetting, "saved-site"},
                              {kUmamiUserSetting, "saved-user"},
                              {kUmamiPasswordSaved, kInKeyring}}));
    // Each setting falls back on its own, so one configuration can mix sources: a username from
    // the environment goes with the saved password. The label follows the credentials: a file
    // holding just a website id leaves it at "the keyring", while a token in the file changes it
    // to the file's path.
    struct Case {
        std::vector<std::pair<const char*, std::string>> vars;
        std::string file;
        std::string base, website, username, password, token, source;
    } cases[] = {
        // Only what was saved: the API key in the keyring is not noted, so never read.
        {{},
         "",
         "https://saved.example.com",
         "saved-site",
         "saved-user",
         "saved-pw",
         "",
         "the keyring"},
        {{},
         "UMAMI_WEBSITE_ID=file-site\n",
         "https://saved.example.com",
         "file-site",
         "saved-user",
         "saved-pw",
         "",
         "the keyring"},
        {{{"UMAMI_USERNAME", "env-user"}, {"UMAMI_BASE_URL", "http://env:3000/"}},
         "",
         "http://env:3000",
         "saved-site",
         "env-user",
         "saved-pw",
         "",
         "UMAMI_USERNAME"},
        {{},
         "UMAMI_API_TOKEN=file-token\n",
         "https://saved.example.com",
         "saved-site",
         "saved-user",
         "saved-pw",
         "file-token",
         filePath()},
        {{{"UMAMI_PASSWORD", "env-pw"}},
         "",
         "https://saved.example.com",
         "saved-site",
         "saved-user",
         "env-pw",
         "",
         "UMAMI_PASSWORD"},
    };
    for (const auto& c : cases) {
        // The variables are held in this list so that they last through the checks and are undone
        // before the next case begins.
        std::vector<std::unique_ptr<testing::ScopedEnv>> vars;
        for (const auto& [name, value] : c.vars)
            vars.push_back(std::make_unique<testing::ScopedEnv>(name, value));
        // Removing the file first keeps one case's content from reaching the next.
        std::filesystem::remove(filePath());
        if (!c.file.empty()) writeFile(c.file);
        umamiConfig cfg = loadUmamiConfig(saved);
        EXPECT_EQ(cfg.BaseURL, c.base) << c.file;
        EXPECT_EQ(cfg.WebsiteID, c.website) << c.file;
        EXPECT_EQ(cfg.Username, c.username) << c.file;
        EXPECT_EQ(cfg.Password, c.password) << c.file;
        EXPECT_EQ(cfg.APIToken, c.token) << c.file;
        EXPECT_EQ(cfg.APIKey, "") << c.file;
        EXPECT_EQ(cfg.AuthSource, c.source) << c.file;
    }
    // A keyring that cannot give the secret: nothing saved is used, not even half of it,
    // and why is kept for the report.
    std::filesystem::remove(filePath());
    keyring->locked = true;
    umamiConfig cfg = loadUmamiConfig(saved);
    EXPECT_EQ(cfg.Password, "");
    EXPECT_EQ(cfg.BaseURL, kUmamiDefaultBaseURL);
    EXPECT_EQ(cfg.KeyringNote, "keyring locked");
    // Without any keyring behind the chain, the note says so instead of staying empty.
    EXPECT_EQ(loadUmamiConfig({}).KeyringNote, "no keyring");
}

// The message is looked for in error.message, then in "error" as a text, then in "message",
// passing over empty ones. If none is found, the trimmed body itself is used, cut to 160
// characters, and the status text serves for a blank body. That is why {"error":""} comes back as
// it is.
TEST(UmamiErrMessage, Shapes) {
    struct Case {
        std::string body, want;
    } cases[] = {
        {R"({"error":{"message":"Unauthorized","code":"unauthorized","status":401}})",
         "Unauthorized"},
        {R"({"message":"Website not found"})", "Website not found"},
        {R"({"error":{"message":""},"message":"fallback message"})", "fallback message"},
        // Umami 2.16–2.20 answer failures with "error" as a bare text.
        {R"({"error":"Unauthorized"})", "Unauthorized"},
        {R"({"error":"message.incorrect-username-password"})",
         "message.incorrect-username-password"},
        {R"({"error":"","message":"from message"})", "from message"},
        {R"({"error":""})", R"({"error":""})"},
        {"  Incorrect username and/or password.\n", "Incorrect username and/or password."},
        {"", "401 Unauthorized"},
        {"   \n", "401 Unauthorized"},
        {std::string(200, 'e'), std::string(160, 'e')},
        {R"({"error":{}})", R"({"error":{}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(umamiErrMessage(c.body, "401 Unauthorized"), c.want) << c.body;
}

// The word is looked for anywhere in the text and without regard to case. "Forbidden" is not
// counted as a refused credential.
TEST(UmamiErrMessage, ARefusedCredentialIsItsOwnKind) {
    for (const char* refused : {"Unauthorized", "unauthorized", "401 UNAUTHORIZED access"})
        EXPECT_EQ(umamiError(refused).kind, ErrorKind::unauthorized) << refused;
    for (const char* other : {"Website not found", "404", "Forbidden"})
        EXPECT_EQ(umamiError(other).kind, ErrorKind::other) << other;
}

class UmamiSignIn : public testing::UmamiEnv {
  protected:
    // Holds neither token nor key, so that resolving has to sign in. The quotes in the password
    // check that it is escaped in the JSON body.
    umamiConfig passwordConfig() {
        umamiConfig cfg;
        cfg.BaseURL = fake.url();
        cfg.Username = "admin";
        cfg.Password = "s3cret \"pw\"";
        cfg.AuthSource = "UMAMI_USERNAME";
        return cfg;
    }
    // The fixture is built anew for each test, so the list of requests seen starts empty.
    FakeUmami fake;
    http::Client client{5s};
};

TEST_F(UmamiSignIn, LoginRequestAndAnswers) {
    auto token = umamiLogin(client, fake.url(), "admin", "s3cret \"pw\"");
    ASSERT_TRUE(token.ok()) << token.errorText();
    EXPECT_EQ(*token, "signed-in-token");
    ASSERT_EQ(fake.seen.size(), 1u);
    EXPECT_EQ(fake.seen[0].target, "/api/auth/login");
    // The body is compared byte for byte: "password" comes before "username", and the inner quotes
    // are sent as \". The sign-in itself carries no Authorization header.
    EXPECT_EQ(fake.seen[0].body, R"({"password":"s3cret \"pw\"","username":"admin"})");
    EXPECT_EQ(fake.seen[0].contentType, "application/json");
    EXPECT_EQ(fake.seen[0].authorization, "");

    // A 200 without a usable token is a failure as well: an account that asks for a second factor
    // gives the same error as an empty token. Long error bodies are cut here too, 300 characters
    // to 160.
    struct Case {
        FakeUmami::Answer answer;
        std::string err;
    } cases[] = {
        {{200, R"({"requiresTwoFactor":true,"partialToken":"abc"})"},
         "empty token in login response"},
        {{200, R"({"token":""})"}, "empty token in login response"},
        {{401, ""}, "401 Unauthorized"},
        {{401, "Incorrect username and/or password."}, "Incorrect username and/or password."},
        {{500, std::string(300, 'z')}, std::string(160, 'z')},
        {{200, R"({"token":5})"}, "token: expected string, found number"},
    };
    for (const auto& c : cases) {
        fake.login = c.answer;
        EXPECT_EQ(umamiLogin(client, fake.url(), "admin", "pw").errorText(), c.err);
    }
}

TEST_F(UmamiSignIn, ResolveUsesTokenKeyCacheThenSignIn) {
    // A token goes before a key, and either one is returned without any request. Only when both
    // are empty does the password count: the first call signs in, the second is served from the
    // cache, and clearing the cache leads to a second sign-in.
    umamiConfig cfg = passwordConfig();
    cfg.APIToken = "tok";
    cfg.APIKey = "key";
    EXPECT_EQ(umamiResolveToken(client, cfg)->token, "tok");
    cfg.APIToken.clear();
    EXPECT_EQ(umamiResolveToken(client, cfg)->token, "key");
    EXPECT_TRUE(fake.seen.empty());

    cfg.APIKey.clear();
    auto first = umamiResolveToken(client, cfg);
    EXPECT_EQ(first->token, "signed-in-token");
    EXPECT_EQ(first->source, "login");
    auto second = umamiResolveToken(client, cfg);
    EXPECT_EQ(second->source, "login-cache");
    EXPECT_EQ(fake.seen.size(), 1u);
    umamiClearCachedToken();
    EXPECT_EQ(umamiResolveToken(client, cfg)->source, "login");
    EXPECT_EQ(fake.seen.size(), 2u);

    umamiClearCachedToken();
    fake.login = {401, R"({"error":{"message":"Incorrect username and/or password."}})"};
    auto failed = umamiResolveToken(client, cfg);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.errorText(), "Incorrect username and/or password.");
    // Refused by its status, whatever its words: the credential is the cause.
    EXPECT_EQ(failed.error().kind, ErrorKind::unauthorized);
    // The error text may be shown to the user, so the password must not appear in it.
    EXPECT_EQ(failed.errorText().find("s3cret"), std::string::npos);
    // A server failure must not look like a wrong password. The call also shows that the refusal
    // before it was not cached, as the new answer gets through without another clearing.
    fake.login = {502, R"({"error":{"message":"Bad Gateway"}})"};
    EXPECT_EQ(umamiResolveToken(client, cfg).error().kind, ErrorKind::other);
}

TEST_F(UmamiSignIn, ConcurrentResolvesShareTheCache) {
    umamiConfig cfg = passwordConfig();
    std::vector<std::thread> threads;
    // Sized before the threads start and written by each at its own index, so no lock is needed;
    // the values are read after all have been joined.
    std::vector<std::string> tokens(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            tokens[static_cast<std::size_t>(i)] = umamiResolveToken(client, cfg)->token;
        });
    for (auto& t : threads) t.join();
    for (const auto& t : tokens) EXPECT_EQ(t, "signed-in-token");
    // Several threads may find the cache empty at the same moment and each sign in, so the number
    // of requests can be anything from 1 to 8. Afterwards the cache must be filled, whichever
    // thread came last.
    EXPECT_GE(fake.seen.size(), 1u);
    EXPECT_LE(fake.seen.size(), 8u);
    EXPECT_EQ(umamiResolveToken(client, cfg)->source, "login-cache");
}

}  // namespace
}  // namespace meshdeck
