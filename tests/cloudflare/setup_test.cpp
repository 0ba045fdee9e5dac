/*
 * Checks the two steps a typed API token goes through: a local look at its characters, then a
 * check against the API. FakeCloudflare stands in for the server: a test sets its answers for the
 * verify call and for the zone list, and can read back the requests it saw. The verify answer
 * alone decides whether the check is ok; the zone list only changes the text.
 */
#include "cloudflare/setup.h"

#include <gtest/gtest.h>

#include "cloudflare/fake_api.h"

namespace meshdeck {
namespace {

using testing::FakeCloudflare;

// No value means the token can be used. One literal is split in two because a hex escape takes
// every hex digit after it, and d, e and f are hex digits.
TEST(CloudflareSetup, TypedTokensThatCannotBeUsed) {
    struct Case {
        std::string token;
        std::optional<std::string> problem;
    } cases[] = {
        {"", "Enter the API token"},
        {" \t ", "Enter the API token"},
        {"abc\x01"
         "def",
         "The token holds a control character"},
        {"abc\ndef", "The token holds a control character"},
        {"  3k9WQZt  ", std::nullopt},  // blanks around it are trimmed when used
    };
    for (const auto& c : cases) EXPECT_EQ(cfTokenProblem(c.token), c.problem) << c.token;
}

TEST(CloudflareSetup, ACheckSaysWhatTheAPISaysOfTheTokenAndTheZones) {
    FakeCloudflare fake;
    fake.zonePages = {{200, testing::cfEnvelope("[]")}};
    auto check = checkCloudflareToken("  the-token ", fake.api());
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.text, "token active · zones can be listed");
    EXPECT_EQ(fake.paths(), (std::vector<std::string>{"/client/v4/user/tokens/verify",
                                                      "/client/v4/zones?per_page=5"}));
    // The blanks typed around the token are gone from the header.
    EXPECT_EQ(fake.seen[0].authorization, "Bearer the-token");

    // A refused zone list leaves the check ok; its message is added to the text.
    fake.zonePages = {
        {403,
         R"({"success":false,"errors":[{"code":9109,"message":"Unauthorized to access requested resource"}],"messages":[],"result":null})"}};
    check = checkCloudflareToken("the-token", fake.api());
    EXPECT_TRUE(check.ok);
    EXPECT_EQ(check.text,
              "token active · zones cannot be listed: Unauthorized to access requested resource");

    // Success with status 200 is not enough: the token's own status has to be active.
    fake.verify = {
        200,
        R"({"result":{"id":"x","status":"disabled"},"success":true,"errors":[],"messages":[]})"};
    check = checkCloudflareToken("the-token", fake.api());
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.text, "token disabled");

    fake.verify = {
        401,
        R"({"success":false,"errors":[{"code":1000,"message":"Invalid API Token"}],"messages":[],"result":null})"};
    check = checkCloudflareToken("wrong", fake.api());
    EXPECT_FALSE(check.ok);
    EXPECT_NE(check.text.find("Invalid API Token"), std::string::npos) << check.text;

    // A server that quotes the token back: the form shows it masked (a short one as it is,
    // which masking would give away).
    struct Case {
        // The status is what the server echoes, already without the blanks typed around the token.
        // Masking starts between seven and eight characters.
        std::string token, status, text;
    } echoes[] = {
        {"  cf-0123456789abcdef ", "cf-0123456789abcdef", "token •••"},
        {"cf-01234", "cf-01234", "token •••"},  // eight characters: masked
        {"cf-0123", "cf-0123", "token cf-0123"},
    };
    for (const auto& e : echoes) {
        fake.verify = {200, R"({"result":{"id":"x","status":")" + e.status +
                                R"("},"success":true,"errors":[],"messages":[]})"};
        EXPECT_EQ(checkCloudflareToken(e.token, fake.api()).text, e.text) << e.token;
    }
}

}  // namespace
}  // namespace meshdeck
