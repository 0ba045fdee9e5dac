/*
 * Runs parseListenAddress over a table of argument lists, checking which are accepted and what
 * address comes back.
 */
#include "headless/serve.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace meshdeck::headless
