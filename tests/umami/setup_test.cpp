/*
 * Covers the way from typed values to a tried connection: umamiSetupProblems names what is wrong
 * by field, umamiSetupForm turns raw input into credentials, and checkUmami tries credentials
 * against a server. The first two are tested on plain values. The third talks to FakeUmami, whose
 * answers a test replaces between calls and whose recorded requests it reads afterwards. Three
 * small builders make the credentials for each kind and leave the fields that kind does not use
 * empty.
 */
#include "umami/setup.h"

#include <gtest/gtest.h>

#include "umami/fake_umami.h"
#include "umami/form.h"
#include "umami/umami_env.h"

namespace meshdeck {
namespace {

using testing::FakeUmami;

// The braces follow the field order of umamiCredentials, where the website comes before the name
// and password. Here it is the last parameter so that it can be left out.
umamiCredentials user(std::string base, std::string name, std::string password,
                      std::string website = "") {
    return {UmamiKind::user, std::move(base),     std::move(website),
            std::move(name), std::move(password), ""};
}
umamiCredentials token(std::string base, std::string secret, std::string website = "") {
    return {UmamiKind::token, std::move(base), std::move(website), "", "", std::move(secret)};
}
// The address stays empty for this kind; a test that needs a server passes its address to
// checkUmami separately.
umamiCredentials cloudKey(std::string secret, std::string website = "") {
    return {UmamiKind::cloudKey, "", std::move(website), "", "", std::move(secret)};
}

TEST(UmamiSetup, WhatTheFormSaysOfTypedValues) {
    using Problems = std::map<std::string, std::string>;
    struct Case {
        umamiCredentials typed;
        // With true a website is required. The same address, name and password pass with false and
        // get the "website" problem with true. Faults in an id that was typed are reported either
        // way.
        bool forSave;
        // Keyed by form field and compared whole, so an extra message fails as surely as a missing
        // one. Three empty fields give three entries: checking goes on after the first problem. An
        // empty map means the values are accepted.
        Problems problems;
    } cases[] = {
        {user("https://umami.example.com", "admin", "pw"), false, {}},
        {user("http://localhost:3000", "admin", "pw", "site-1"), true, {}},
        {user("", "", ""),
         false,
         {{"base", "Enter the server's address"},
          {"user", "Enter the user name"},
          {"password", "Enter the password"}}},
        {user("ftp://umami.example.com", "admin", "pw"),
         false,
         {{"base", "The address must start with http:// or https://"}}},
        {user("umami.example.com", "admin", "pw"),
         false,
         {{"base", "The address must start with http:// or https://"}}},
        {user("https://", "admin", "pw"),
         false,
         {{"base", "The address must start with http:// or https://"}}},
        {user("https://umami.example.com\r\nX-Evil: 1", "admin", "pw"),
         false,
         {{"base", "The address holds a control character"}}},
        {user("HTTPS://umami.example.com", "admin", "p\x01w"),
         false,
         {{"password", "The password holds a control character"}}},
        {user("https://umami.example.com", "admin", "pw"),
         true,
         {{"website", "Choose a website or enter its id"}}},
        {token("https://umami.example.com", ""), false, {{"secret", "Enter the API token"}}},
        // Umami Cloud needs no address; a key is asked for instead of a token.
        {cloudKey(""), false, {{"secret", "Enter the API key"}}},
        {cloudKey("key", "id\n"), false, {{"website", "The website id holds a control character"}}},
        // The path's own steps name no website, alone or in a list.
        {cloudKey("key", ".."), false, {{"website", "The website id cannot be \"..\""}}},
        {cloudKey("key", "site-1, ."), true, {{"website", "The website id cannot be \".\""}}},
        {cloudKey("key", "..."), true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(umamiSetupProblems(c.typed, c.forSave), c.problems) << c.typed.baseURL;
}

TEST(UmamiSetup, TheFormTrimsWhatWasTypedAndKeepsOnlyWhatTheKindUses) {
    umamiSetupForm form;
    form.kind = UmamiKind::cloudKey;
    // Typed for another kind and left in the form: the cloud key's credentials must come out
    // without the address and the name.
    form.baseURL = "https://umami.example.com/";
    form.username = "admin";
    form.secret = "  key-1 ";
    form.websiteID = " site ";
    umamiCredentials cr = form.credentials();
    EXPECT_EQ(cr.baseURL, "");
    EXPECT_EQ(cr.username, "");
    EXPECT_EQ(cr.secret, "key-1");
    EXPECT_EQ(cr.websiteID, "site");
    // The same form with another kind. credentials() left the typed fields in place, so the
    // address and name come back, the address without its trailing slash, and now the key is
    // dropped.
    form.kind = UmamiKind::user;
    cr = form.credentials();
    EXPECT_EQ(cr.baseURL, "https://umami.example.com");
    EXPECT_EQ(cr.username, "admin");
    EXPECT_EQ(cr.secret, "");
}

class UmamiCheck : public testing::UmamiEnv {
  protected:
    // Each test gets its own server, so answers replaced in one do not reach the next.
    FakeUmami fake;
};

TEST_F(UmamiCheck, SignsInListsTheWebsitesAndReadsTheOneNamed) {
    // The website id given here causes the third request below, and its name ends the text.
    // Without an id the text stops at the number of websites.
    auto check = checkUmami(user(fake.url(), "admin", "pw", "02d89813"));
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.text, "signed in · 2 websites · Field Notes");
    ASSERT_EQ(check.websites.size(), 2u);
    EXPECT_EQ(check.websites[1].ID, "7c1e5a40-1f0b-4c55-9a43-2b7d0e6c9f21");
    EXPECT_EQ(check.websites[1].Domain, "guide.example.com");
    // The order matters: the sign-in gives the token that the listing then carries.
    EXPECT_EQ(fake.requests(),
              (std::vector<std::string>{"POST /api/auth/login", "GET /api/websites",
                                        "GET /api/websites/02d89813"}));
    EXPECT_EQ(fake.seen[1].authorization, "Bearer signed-in-token");

    // The message is nested under "error" here and a plain string in the answers further down;
    // both forms have to reach the text.
    fake.login = {401, R"({"error":{"message":"Incorrect username and/or password."}})"};
    check = checkUmami(user(fake.url(), "admin", "wrong"));
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.text, "Sign-in failed: Incorrect username and/or password.");
    EXPECT_TRUE(check.websites.empty());

    // A server that quotes the password back, or the token its sign-in gave: masked.
    fake.login = {401, R"({"error":"no admin with correct-horse-battery"})"};
    EXPECT_EQ(checkUmami(user(fake.url(), "admin", "correct-horse-battery")).text,
              "Sign-in failed: no admin with •••");
    // Takes the default answer from a new fake so that sign-in works again. With the refusal still
    // in place the check would stop before the listing tried next.
    fake.login = FakeUmami{}.login;
    fake.websites = {500, R"({"error":"signed-in-token is not welcome"})"};
    EXPECT_EQ(checkUmami(user(fake.url(), "admin", "pw")).text,
              "signed in · websites cannot be listed: ••• is not welcome");
}

TEST_F(UmamiCheck, ATokenIsProvedByTheListAndOlderServersListABareArray) {
    // A bare array instead of an object holding "data", with two rows of which one has no id.
    fake.websites = {200,
                     R"([{"id":"a1","name":"Old","domain":"old.example.com"},{"name":"no id"}])"};
    auto check = checkUmami(token(fake.url(), "api-token"));
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.text, "token accepted · 1 website");  // a row without an id is left out
    EXPECT_EQ(fake.seen.back().authorization, "Bearer api-token");

    // With a token the listing is the proof itself, so its refusal fails the check and the
    // server's words stand alone. After a password sign-in the text still opens with "signed in".
    fake.websites = {401, R"({"error":"Unauthorized"})"};
    check = checkUmami(token(fake.url(), "stale-token"));
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.text, "Unauthorized");

    // A server that quotes the token back: the form shows it masked.
    fake.websites = {401, R"({"error":"Unauthorized: umami-token-0123456789"})"};
    EXPECT_EQ(checkUmami(token(fake.url(), "umami-token-0123456789")).text, "Unauthorized: •••");
}

TEST_F(UmamiCheck, AnUmamiCloudKeyGoesInItsOwnHeader) {
    // This fake is in its cloud form and takes the one key named here, which is why "other-key"
    // fails below.
    FakeUmami cloud(FakeUmami::Cloud{"cloud-key"});
    // The second argument supplies the address that the credentials leave empty, including the
    // "/v1" prefix.
    auto check = checkUmami(cloudKey("cloud-key"), cloud.url() + "/v1");
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.text, "key accepted · 2 websites");
    EXPECT_EQ(cloud.seen.back().apiKey, "cloud-key");
    EXPECT_FALSE(checkUmami(cloudKey("other-key"), cloud.url() + "/v1").ok);
}

}  // namespace
}  // namespace meshdeck
