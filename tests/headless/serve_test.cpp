#include "headless/serve.h"

#include <gtest/gtest.h>

#include "support/raw_server.h"

namespace meshdeck::headless {
namespace {

TEST(Serve, ListenAddresses) {
    // Ports 1 and 65535 pass while 0 and 65536 are refused, and exactly one argument is required.
    struct Case {
        std::vector<std::string> args;
        bool ok;
        // Must stay declared after args, which it reads: a row that omits it expects its argument
        // back unchanged. The empty check keeps the row without arguments from indexing an empty
        // vector.
        std::string listened = args.empty() ? "" : args[0];
    } cases[] = {
        {{"127.0.0.1:9464"}, true},
        {{"0.0.0.0:1"}, true},
        {{"localhost:65535"}, true, "127.0.0.1:65535"},  // resolved here, not by the server
        // Malformed addresses, which the server would widen or wrap, are refused.
        {{"256.0.0.0:9464"}, false},
        {{"999.1.1.1:9464"}, false},
        {{"127.0.0.257:9464"}, false},
        {{"127.1:9464"}, false},
        {{"0x7f.0.0.1:9464"}, false},
        {{"no-such-host.invalid:9464"}, false},
        {{"9464"}, false},
        {{":9464"}, false},
        {{"127.0.0.1:0"}, false},
        {{"127.0.0.1:65536"}, false},
        {{"127.0.0.1:94x"}, false},
        {{"127.0.0.1:"}, false},
        {{"[::1]:9464"}, false},
        {{"::1:9464"}, false},
        {{"a,b:9464"}, false},
        {{"127.0.0.1:9464", "x"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        auto a = parseListenAddress(c.args);
        EXPECT_EQ(a.ok(), c.ok) << ::testing::PrintToString(c.args);
        if (a) {
            EXPECT_EQ(*a, c.listened);
        }
    }
    // The table sees only that IPv6 is refused; this also holds the error text to naming it.
    EXPECT_NE(parseListenAddress({"[::1]:9464"}).errorText().find("IPv6"), std::string::npos);
}

// A port another program listens on is said to be in use, in the address's own words, and
// not in the HTTP server's ("null context when constructing CivetServer").
TEST(Serve, ABusyAddressIsSaidToBeInUse) {
    testing::RawServer busy(testing::RawServer::Mode::Silent);
    const std::string address = busy.url().substr(std::string_view("http://").size());
    auto none = std::make_shared<const credentialChain>();
    monitors services{none};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(serveMetrics({address}, services), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "meshdeck: " + address + " is in use\n");
    // One that is free again, which the server still refused, keeps the server's words.
    std::string freed;
    {
        testing::RawServer gone(testing::RawServer::Mode::Silent);
        freed = gone.url().substr(std::string_view("http://").size());
    }
    EXPECT_EQ(listenProblem(freed, "refused"), "cannot listen on " + freed + ": refused");
}

}  // namespace
}  // namespace meshdeck::headless
