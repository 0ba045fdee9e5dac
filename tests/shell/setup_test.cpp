// The set-up forms through the app record: opening, validation, saving to the keyring (a
// stand-in), the credential file where no keyring takes them, and cancelling.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <mutex>

#include "cloudflare/fetch.h"
#include "cloudflare/module.h"
#include "config/secrets.h"
#include "config/settings.h"
#include "shell/screens.h"
#include "support/fakes.h"
#include "support/posting_host.h"
#include "support/scratch.h"
#include "support/screen_fixture.h"
#include "umami/fake_umami.h"
#include "umami/module.h"

namespace meshdeck {
namespace {

using testing::MapKeyring;
using testing::ScopedEnv;
using testing::TempDir;
using testing::Tree;

using testing::PostingHost;

bool saysUsedFirst(const Tree& t) {
    for (const std::string& text : t.texts())
        if (text.find("is used first") != std::string::npos) return true;
    return false;
}

class Setup : public testing::ScreenTest {
  protected:
    void SetUp() override {
        a.services().cloudflare.setFetch([] { return cfSnapshot{}; });  // the refresh after a save
        a.services().umami.setFetch([] { return umamiSnapshot{}; });
        cfSnapshot missing;
        missing.MissingToken = true;
        a.services().cloudflare.set(missing);
        a.attachWindow(&host);  // what is posted from here on is the forms'
        a.open(Screen::cloudflare);
    }
    void TearDown() override { a.detachWindow(); }
    void press(const std::string& label) {
        Tree t = build();
        ASSERT_GE(t.find(label), 0) << label;
        click(t.at(t.find(label)));
        build();
    }
    // The screen's set-up form opened and filled with `secret` (Umami's as an API token).
    void fillForm(Screen screen, const std::string& secret) {
        a.open(screen);
        a.command(ui::Command::Settings);
        if (screen == Screen::cloudflare) {
            a.shown().state<cloudflareScreenState>().cloudflareForm().token = secret;
        } else {
            press("API token");
            a.shown().state<umamiScreenState>().umamiForm().baseURL = "http://localhost:3000";
            a.shown().state<umamiScreenState>().umamiForm().secret = secret;
            a.shown().state<umamiScreenState>().umamiForm().websiteID = "site-1";
        }
    }

    TempDir config;
    ScopedEnv xdg{"XDG_CONFIG_HOME", config.path()};
    ScopedEnv cfToken{"CLOUDFLARE_API_TOKEN", std::nullopt};
    ScopedEnv cfShort{"CF_API_TOKEN", std::nullopt};
    ScopedEnv umUser{"UMAMI_USERNAME", std::nullopt}, umPassword{"UMAMI_PASSWORD", std::nullopt},
        umToken{"UMAMI_API_TOKEN", std::nullopt}, umKey{"UMAMI_API_KEY", std::nullopt};
    PostingHost host;
};

TEST_F(Setup, SaveStoresTheTokenInTheKeyringAndNothingElse) {
    press("Set up");
    EXPECT_TRUE(a.shown().state<cloudflareScreenState>().cloudflareForm().open);
    ASSERT_NE(frame.editing(), nullptr);  // the token field has the focus
    for (const char* bad : {"", "   "}) {
        a.shown().state<cloudflareScreenState>().cloudflareForm().token = bad;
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
    EXPECT_FALSE(a.shown().state<cloudflareScreenState>().cloudflareForm().open);
    EXPECT_TRUE(a.shown()
                    .state<cloudflareScreenState>()
                    .cloudflareForm()
                    .token.empty());  // not kept in the form
    EXPECT_EQ(keyring->items["CLOUDFLARE_API_TOKEN"], "3k9WQZt-token");
    EXPECT_EQ(readSettings()[kCFTokenSaved], kInKeyring);
    // The settings file says where the token is, never what it is.
    EXPECT_EQ(testing::readFile(settingsPath()).find("3k9WQZt"), std::string::npos);
    const auto saved = loadCloudflareToken(credentialChain(keyring));
    EXPECT_EQ(saved.token, "3k9WQZt-token");
    EXPECT_EQ(saved.source, "the keyring");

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
    EXPECT_TRUE(a.shown().state<cloudflareScreenState>().cloudflareForm().open);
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
    EXPECT_FALSE(a.shown().state<cloudflareScreenState>().cloudflareForm().open);
    ASSERT_TRUE(host.runPosted());  // where the token now comes from: the file, said nothing of
    ASSERT_TRUE(host.runPosted());  // the refresh it started
    EXPECT_FALSE(saysUsedFirst(build()));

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

// No keyring on the session bus: said in the form's words, not the bus's, and the file
// offered.
TEST_F(Setup, NoKeyringRunningIsSaidSoAndTheFileOffered) {
    keyring->notRunning = true;
    for (Screen screen : {Screen::cloudflare, Screen::umami}) {
        fillForm(screen, screen == Screen::cloudflare ? "t" : "api-token");
        press("Save");
        ASSERT_TRUE(host.runPosted());
        const std::string file = screen == Screen::cloudflare ? "cloudflare.env" : "umami.env";
        Tree form = build();
        EXPECT_TRUE(form.has("No keyring is running on this desktop; write it to " +
                             config.file("meshdeck/" + file) + " instead?"))
            << file;
        EXPECT_GE(form.find("Write to " + file), 0);
        press("Cancel");
    }
}

// A variable set comes before what the form saved, in the keyring or in the file: the save
// says so, and says nothing where what was saved is used.
TEST_F(Setup, ASaveThatAVariableOverridesSaysSo) {
    struct Case {
        Screen screen;
        bool toFile;
        const char* variable;
        std::string said;
    } cases[] = {
        {Screen::cloudflare, false, "CLOUDFLARE_API_TOKEN",
         "Saved; token from CLOUDFLARE_API_TOKEN is used first"},
        {Screen::cloudflare, true, "CLOUDFLARE_API_TOKEN",
         "Saved; token from CLOUDFLARE_API_TOKEN is used first"},
        {Screen::cloudflare, true, "CF_API_TOKEN", "Saved; token from CF_API_TOKEN is used first"},
        {Screen::cloudflare, true, nullptr, ""},
        {Screen::umami, false, "UMAMI_API_TOKEN",
         "Saved; credentials from UMAMI_API_TOKEN is used first"},
        {Screen::umami, true, "UMAMI_API_TOKEN",
         "Saved; credentials from UMAMI_API_TOKEN is used first"},
        {Screen::umami, true, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen == Screen::cloudflare ? "cloudflare" : "umami") +
                     (c.toFile ? " to the file, " : " to the keyring, ") +
                     (c.variable ? c.variable : "no variable"));
        ScopedEnv variable(c.variable ? c.variable : "MESHDECK_UNUSED",
                           c.variable ? std::optional("from-the-environment") : std::nullopt);
        keyring->refuses = c.toFile;
        fillForm(c.screen, "typed-token");
        press("Save");
        ASSERT_TRUE(host.runPosted());  // saved, or refused by the keyring
        if (c.toFile) {
            press(c.screen == Screen::cloudflare ? "Write to cloudflare.env"
                                                 : "Write to umami.env");
            ASSERT_TRUE(host.runPosted());  // where the credential now comes from
        }
        ASSERT_TRUE(host.runPosted());  // the refresh
        Tree after = build();
        if (c.said.empty())
            EXPECT_FALSE(saysUsedFirst(after));
        else
            EXPECT_TRUE(after.has(c.said));
        // Each case from nothing saved: no file, nothing in the keyring or the settings.
        std::remove(config.file("meshdeck/cloudflare.env").c_str());
        std::remove(config.file("meshdeck/umami.env").c_str());
        std::remove(settingsPath().c_str());
        keyring->items.clear();
        if (host.expiry) host.expiry();  // the line's time is up
    }
}

TEST_F(Setup, CancelAndEscapeCloseTheFormAndForgetWhatWasTyped) {
    a.command(ui::Command::Settings);
    build();
    frame.typed("half-typed");
    build();
    EXPECT_EQ(a.shown().state<cloudflareScreenState>().cloudflareForm().token, "half-typed");
    a.command(ui::Command::Dismiss);
    EXPECT_FALSE(a.shown().state<cloudflareScreenState>().cloudflareForm().open);
    EXPECT_TRUE(a.shown().state<cloudflareScreenState>().cloudflareForm().token.empty());
    EXPECT_EQ(a.screen(), Screen::cloudflare);  // Escape closed the form, not the screen
    press("Set up");
    press("Cancel");
    EXPECT_FALSE(a.shown().state<cloudflareScreenState>().cloudflareForm().open);
    EXPECT_TRUE(keyring->items.empty());
}

TEST_F(Setup, UmamiFromTheOverviewsSettingsToTheKeyring) {
    a.open(Screen::overview);
    press("Settings…");
    ASSERT_TRUE(frame.menu());
    frame.key(ui::Key::Down);  // "Cloudflare…", then "Umami…"
    frame.key(ui::Key::Enter);
    EXPECT_EQ(a.screen(), Screen::umami);
    EXPECT_TRUE(a.shown().state<umamiScreenState>().umamiForm().open);

    press("Save");  // nothing typed: each field says what it needs
    Tree form = build();
    for (const char* problem : {"Enter the server's address", "Enter the user name",
                                "Enter the password", "Choose a website or enter its id"})
        EXPECT_TRUE(form.has(problem)) << problem;
    EXPECT_TRUE(keyring->items.empty());

    a.shown().state<umamiScreenState>().umamiForm().baseURL = "https://umami.example.com/";
    a.shown().state<umamiScreenState>().umamiForm().username = "admin";
    a.shown().state<umamiScreenState>().umamiForm().password = "correct horse";
    a.shown().state<umamiScreenState>().umamiForm().websiteID = "02d89813";
    press("Save");
    ASSERT_TRUE(host.runPosted());
    ASSERT_TRUE(host.runPosted());  // the refresh the save started
    EXPECT_FALSE(a.shown().state<umamiScreenState>().umamiForm().open);
    EXPECT_EQ(keyring->items,
              (std::map<std::string, std::string>{{"UMAMI_PASSWORD", "correct horse"}}));
    auto settings = readSettings();
    EXPECT_EQ(settings[kUmamiBaseURLSetting], "https://umami.example.com");
    EXPECT_EQ(settings[kUmamiUserSetting], "admin");
    EXPECT_EQ(settings[kUmamiWebsiteSetting], "02d89813");
    EXPECT_EQ(settings[kUmamiPasswordSaved], kInKeyring);
    EXPECT_EQ(testing::readFile(settingsPath()).find("horse"), std::string::npos);

    // Another kind saved over it: the password leaves the keyring, the address the settings.
    a.command(ui::Command::Settings);
    press("Umami Cloud key");
    a.shown().state<umamiScreenState>().umamiForm().secret = "cloud-key";
    a.shown().state<umamiScreenState>().umamiForm().websiteID = "02d89813";
    press("Save");
    ASSERT_TRUE(host.runPosted());
    ASSERT_TRUE(host.runPosted());
    EXPECT_EQ(keyring->items, (std::map<std::string, std::string>{{"UMAMI_API_KEY", "cloud-key"}}));
    settings = readSettings();
    EXPECT_EQ(settings.count(kUmamiBaseURLSetting), 0u);
    EXPECT_EQ(settings.count(kUmamiPasswordSaved), 0u);
    EXPECT_EQ(settings[kUmamiKeySaved], kInKeyring);

    a.command(ui::Command::Settings);
    press("Remove saved credentials");
    ASSERT_TRUE(host.runPosted());
    ASSERT_TRUE(host.runPosted());
    EXPECT_TRUE(keyring->items.empty());
    EXPECT_TRUE(readSettings().empty());
}

TEST_F(Setup, AnUmamiCheckListsTheWebsitesToChooseFrom) {
    testing::FakeUmami fake;
    fake.websites.body =
        R"({"data":[{"id":"a1","name":"Field Notes","domain":"notes.example.com"},)"
        R"({"id":"b2","name":"Field Guide","domain":"guide.example.com"},)"
        R"({"id":"c3","name":"Ledger","domain":"ledger.example.com"},)"
        R"({"id":"d4","name":"Atlas","domain":"atlas.example.com"}]})";
    a.open(Screen::umami);
    a.command(ui::Command::Settings);
    a.shown().state<umamiScreenState>().umamiForm().baseURL = fake.url();
    a.shown().state<umamiScreenState>().umamiForm().username = "admin";
    a.shown().state<umamiScreenState>().umamiForm().password = "pw";
    press("Check");  // no website asked for yet
    ASSERT_TRUE(host.runPosted());
    Tree form = build();
    EXPECT_TRUE(form.has("signed in · 4 websites"));
    EXPECT_TRUE(form.has("Field Notes · notes.example.com"));
    EXPECT_FALSE(form.has("Atlas · atlas.example.com"));  // three shown, the rest by typing
    EXPECT_TRUE(form.has("1 more: type to narrow"));

    a.shown().state<umamiScreenState>().umamiForm().websiteID =
        "ATL";  // found by name, domain or id, in any case
    press("Atlas · atlas.example.com");
    EXPECT_EQ(a.shown().state<umamiScreenState>().umamiForm().websiteID, "d4");
    EXPECT_TRUE(build().has("✓ Atlas · atlas.example.com"));
    EXPECT_TRUE(keyring->items.empty());  // a check stores nothing

    // Several: each chosen one joins the list, chosen again it leaves; "All websites" is "*".
    press("Field Notes · notes.example.com");
    EXPECT_EQ(a.shown().state<umamiScreenState>().umamiForm().websiteID, "d4,a1");
    press("✓ Atlas · atlas.example.com");
    EXPECT_EQ(a.shown().state<umamiScreenState>().umamiForm().websiteID, "a1");
    press("All websites");
    EXPECT_EQ(a.shown().state<umamiScreenState>().umamiForm().websiteID, "*");
    EXPECT_TRUE(build().has("✓ All websites"));
    press("Field Guide · guide.example.com");  // in place of all
    EXPECT_EQ(a.shown().state<umamiScreenState>().umamiForm().websiteID, "b2");
    a.shown().state<umamiScreenState>().umamiForm().websiteID =
        "b2,led";  // what is being typed narrows the choice
    Tree narrowed = build();
    EXPECT_TRUE(narrowed.has("Ledger · ledger.example.com"));
    EXPECT_FALSE(narrowed.has("Field Notes · notes.example.com"));
    press("Ledger · ledger.example.com");
    EXPECT_EQ(a.shown().state<umamiScreenState>().umamiForm().websiteID, "b2,c3");
}

TEST_F(Setup, UmamiWithoutAKeyringWritesUmamiEnv) {
    keyring->refuses = true;
    a.open(Screen::umami);
    a.command(ui::Command::Settings);
    press("API token");
    a.shown().state<umamiScreenState>().umamiForm().baseURL = "http://localhost:3000";
    a.shown().state<umamiScreenState>().umamiForm().secret = "api-token";
    a.shown().state<umamiScreenState>().umamiForm().websiteID = "site-1";
    press("Save");
    ASSERT_TRUE(host.runPosted());
    press("Write to umami.env");
    const std::string path = config.file("meshdeck/umami.env");
    EXPECT_EQ(testing::readFile(path),
              "UMAMI_BASE_URL=http://localhost:3000\nUMAMI_WEBSITE_ID=site-1\n"
              "UMAMI_API_TOKEN=api-token\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(host.runPosted());
    EXPECT_FALSE(a.shown().state<umamiScreenState>().umamiForm().open);
}

}  // namespace
}  // namespace meshdeck
