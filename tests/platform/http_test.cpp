/*
 * Checks the HTTP client, mostly against servers started on the spot: what request leaves, how an
 * answer or a failure comes back, and where a redirect may lead. A typical case sets its routes,
 * starts the server, then has a Client with a time limit send a method, URL, headers and optional
 * body, along with a cap on how much of the reply's body is kept. Handlers run outside the test's
 * own thread, so what they count or collect is atomic or under a lock.
 */
#include "platform/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "support/scratch.h"

#include "support/fake_server.h"

namespace meshdeck::http {
namespace {

using namespace std::chrono_literals;
using testing::FakeServer;

TEST(Http, SendsMethodHeadersAndBodyAndReportsStatus) {
    FakeServer srv;
    srv.routes().Post("/login", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 403;
        res.set_content(req.get_header_value("X-Probe") + "|" +
                            req.get_header_value("Content-Type") + "|" + req.body,
                        "text/plain");
    });
    srv.start();
    Client client(5s);
    auto r = client.send({"POST",
                          srv.url("/login"),
                          {{"X-Probe", "yes"}, {"Content-Type", "application/json"}},
                          std::string(R"({"a":1})")},
                         1024);
    ASSERT_TRUE(r.ok()) << r.errorText();
    // An error status is still a completed exchange: ok() is about the transfer, status about the
    // answer.
    EXPECT_EQ(r->status, 403);
    EXPECT_EQ(r->statusLine, "403 Forbidden");
    EXPECT_EQ(r->body, R"(yes|application/json|{"a":1})");
    EXPECT_FALSE(r->truncated);

    // The GnuTLS build of libcurl did it (set up installs it), not the OpenSSL one.
    const std::string maps = testing::readFile("/proc/self/maps");
    // The maps file lists by path the libraries loaded into this process, so the check needs Linux
    // and sees what is really loaded, not what was asked for at build time.
    EXPECT_NE(maps.find("/libcurl-gnutls.so.4"), std::string::npos);
    EXPECT_EQ(maps.find("/libcurl.so.4"), std::string::npos);
}

TEST(Http, LongBodyArrivesCutShortNotAsAnError) {
    FakeServer srv;
    srv.routes().Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(5 * 1024 * 1024, 'x'), "application/json");
    });
    srv.start();
    // The server offers 5 MiB and the caller accepts 4, so exactly 4 MiB come back, with truncated
    // set to tell them from a whole body.
    auto r = Client(5s).send({"GET", srv.url("/big"), {}, {}}, 4 * 1024 * 1024);
    ASSERT_TRUE(r.ok()) << r.errorText();
    EXPECT_EQ(r->body.size(), 4u * 1024 * 1024);
    EXPECT_TRUE(r->truncated);
}

TEST(Http, RedirectsLikeABrowserAndKeepAuthorizationOnTheSameOrigin) {
    FakeServer srv;
    srv.routes().Post("/post", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/echo", 302);
    });
    srv.routes().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(
            req.method + " auth=" + req.get_header_value("Authorization") + " body=" + req.body,
            "text/plain");
    });
    srv.routes().Get("/loop", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/loop", 302);
    });
    srv.start();
    Client client(5s);
    std::vector<std::pair<std::string, std::string>> auth{{"Authorization", "Bearer secret"}};

    auto post = client.send({"POST", srv.url("/post"), auth, std::string("payload")}, 1024);
    ASSERT_TRUE(post.ok()) << post.errorText();
    // The 302 turned the POST into a GET and dropped its payload; the header survived because
    // /echo is on the same origin.
    EXPECT_EQ(post->body, "GET auth=Bearer secret body=");

    // /loop leads to itself, so only a cap on redirects ends this, and it must end as an error,
    // not as the last 302.
    auto loop = client.send({"GET", srv.url("/loop"), {}, {}}, 1024);
    ASSERT_FALSE(loop.ok());
    EXPECT_NE(loop.errorText().find("redirect"), std::string::npos) << loop.errorText();
}

TEST(Http, ACredentialNeverFollowsARedirectToAnotherOrigin) {
    std::atomic<int> reachedOther{0};
    FakeServer other;
    auto land = [&](const httplib::Request&, httplib::Response& res) {
        ++reachedOther;
        res.set_content("landed", "text/plain");
    };
    other.routes().Post("/land", land);
    // Both methods are counted, since 307 and 308 keep a POST while the other codes may turn it
    // into a GET.
    other.routes().Get("/land", land);
    other.start();
    FakeServer srv;
    std::string away = other.url("/land");
    const int codes[] = {301, 302, 303, 307, 308};
    for (int code : codes) {
        // Copies, not references: the handler is kept and runs after this pass of the loop, when
        // code no longer exists.
        auto redirect = [away, code](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(away, code);
        };
        srv.routes().Post("/away" + std::to_string(code), redirect);
        srv.routes().Get("/away" + std::to_string(code), redirect);
    }
    srv.routes().Get("/public", [away](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(away, 302);
    });
    srv.routes().Post("/here", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/there", 307);
    });
    srv.routes().Post("/there", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("body=" + req.body + " key=" + req.get_header_value("x-umami-api-key"),
                        "text/plain");
    });
    srv.start();
    Client client(5s);
    using Headers = std::vector<std::pair<std::string, std::string>>;
    // Each case puts the secret in a different place: the body alone, a custom header,
    // Authorization. With five codes that makes 15 sends, and even 303, which would drop a body,
    // is refused.
    struct Case {
        const char* what;
        std::string method;
        Headers headers;
        std::optional<std::string> body;
    } cases[] = {
        {"a sign-in body", "POST", {}, std::string(R"({"password":"p"})")},
        {"an API key header",
         "GET",
         {{"x-umami-api-key", "key"}, {"Accept", "application/json"}},
         {}},
        {"a bearer token", "GET", {{"Authorization", "Bearer t"}}, {}},
    };
    for (const auto& c : cases) {
        for (int code : codes) {
            auto r = client.send(
                {c.method, srv.url("/away" + std::to_string(code)), c.headers, c.body}, 1024);
            ASSERT_FALSE(r.ok()) << c.what << " " << code;
            EXPECT_NE(r.errorText().find("redirect to another origin refused"), std::string::npos)
                << r.errorText();
        }
    }
    // The error text alone would not show that nothing was sent; the other server's own count
    // does.
    EXPECT_EQ(reachedOther, 0);

    // Without a credential the redirect is followed; on the same origin, with it too.
    auto open =
        client.send({"GET", srv.url("/public"), {{"Accept", "application/json"}}, {}}, 1024);
    ASSERT_TRUE(open.ok()) << open.errorText();
    EXPECT_EQ(open->body, "landed");
    auto same = client.send(
        {"POST", srv.url("/here"), {{"x-umami-api-key", "key"}}, std::string("kept")}, 1024);
    ASSERT_TRUE(same.ok()) << same.errorText();
    EXPECT_EQ(same->body, "body=kept key=key");
}

TEST(Http, AHeaderValueWithALineBreakIsNotSent) {
    std::atomic<int> reached{0};
    FakeServer srv;
    srv.routes().Get("/", [&](const httplib::Request&, httplib::Response&) { ++reached; });
    srv.start();
    // The explicit length keeps the zero byte inside the third value, which would otherwise stop
    // at a plain "a". The last value ends in DEL, which lies apart from the control characters
    // below 0x20.
    for (const std::string& value :
         std::vector<std::string>{"a\r\nX-Injected: 1", "a\nb", std::string("a\0b", 3), "a\x7f"}) {
        auto r = Client(5s).send({"GET", srv.url("/"), {{"Authorization", value}}, {}}, 64);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.errorText(), "header Authorization holds a control character");
    }
    EXPECT_EQ(reached, 0);
}

TEST(Http, TimeLimitCoversTheWholeExchange) {
    FakeServer srv;
    srv.routes().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        // Offsets 0 to 20 give 21 bytes, about 2.1 s in all. No single pause nears the 500 ms
        // limit, so a limit on silence would let it finish; only one on the whole exchange stops
        // it, and the 2 s bound below tells the two apart.
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            if (offset > 20) return false;
            std::this_thread::sleep_for(100ms);  // trickles one byte at a time
            sink.write("x", 1);
            return true;
        });
    });
    srv.start();
    auto start = std::chrono::steady_clock::now();
    auto r = Client(500ms).send({"GET", srv.url("/slow"), {}, {}}, 1024);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(r.ok());  // the headers came: the break shows as a read error
    ASSERT_TRUE(r->readError);
    EXPECT_NE(r->readError->text.find("timed out"), std::string::npos) << r->readError->text;
    EXPECT_LT(took, 2s);
}

TEST(Http, TransportFailuresCarryTheClientsOwnText) {
    auto refused = Client(2s).send({"GET", "http://127.0.0.1:1/", {}, {}}, 1024);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.errorText().find("127.0.0.1"), std::string::npos) << refused.errorText();

    // The .invalid name is reserved never to resolve, so this fails whatever is made of the
    // scheme; only a non-empty text is asked for.
    auto bad = Client(2s).send({"GET", "ftp://example.invalid/", {}, {}}, 1024);
    ASSERT_FALSE(bad.ok());
    EXPECT_FALSE(bad.errorText().empty());
}

TEST(Http, SafeFromSeveralThreadsAtOnce) {
    FakeServer srv;
    srv.routes().Get("/n", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_param_value("i"), "text/plain");
    });
    srv.start();
    Client client(5s);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // The number is unique to thread and pass (thread 3, pass 7 sends 307), so a reply
                // delivered to the wrong caller does not match and is not counted.
                auto id = std::to_string(t * 100 + i);
                auto r = client.send({"GET", srv.url("/n?i=" + id), {}, {}}, 64);
                if (r.ok() && r->body == id) ++good;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(good, 160);
}

// The path is sent as it was built: "/./" and "/../" are not resolved on the way, so a
// segment of another's making cannot turn a request to a different endpoint.
TEST(Http, ThePathGoesAsItWasBuilt) {
    FakeServer srv;
    std::mutex mu;
    std::vector<std::string> targets;
    // This handler sees a request before any route is matched and, by returning Handled, ends it
    // there, so no routes are needed and the raw target is recorded.
    srv.routes().set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mu);
        targets.push_back(req.target);
        res.set_content("{}", "application/json");
        return httplib::Server::HandlerResponse::Handled;
    });
    srv.start();
    Client client(5s);
    // Resolved on the way, these would arrive as /api/stats, /api/websites/active and /a/.
    for (const char* path : {"/api/websites/../stats", "/api/websites/./active", "/a/b/.."})
        ASSERT_TRUE(
            client.send({"GET", srv.url(path), {{"Authorization", "Bearer t"}}, {}}, 1024).ok());
    EXPECT_EQ(targets, (std::vector<std::string>{"/api/websites/../stats", "/api/websites/./active",
                                                 "/a/b/.."}));
}

TEST(Http, Escaping) {
    // Slash and question mark would end the segment, and a bare percent sign would read as the
    // start of an escape.
    EXPECT_EQ(escapePathSegment("a/b c?d%e"), "a%2Fb%20c%3Fd%25e");
    EXPECT_EQ(escapePathSegment("0f3c-9_a.b~:@&=+$"), "0f3c-9_a.b~:@&=+$");
    EXPECT_EQ(escapePathSegment("中"), "%E4%B8%AD");
    EXPECT_EQ(encodeQuery({{"type", "path"}, {"endAt", "2"}, {"limit", "8"}, {"startAt", "1"}}),
              "endAt=2&limit=8&startAt=1&type=path");
    // In a query a space becomes +, where a path segment has %20, and the slash is escaped too.
    EXPECT_EQ(encodeQuery({{"q", "a b&c=d/é"}}), "q=a+b%26c%3Dd%2F%C3%A9");
    EXPECT_EQ(reasonPhrase(403), "Forbidden");
    EXPECT_EQ(reasonPhrase(599), "");
}

}  // namespace
}  // namespace meshdeck::http
