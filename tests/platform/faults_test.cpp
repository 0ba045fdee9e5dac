// The HTTP layer against hostile or broken peers: TLS it cannot trust, downgrades,
// names that do not resolve.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/http.h"
#include "support/fake_server.h"
#include "support/scratch.h"

namespace meshdeck::http {
namespace {

using namespace std::chrono_literals;

// A throwaway certificate authority and a server certificate for 127.0.0.1 signed by it.
class Certificates {
  public:
    // Each openssl step reads files the one before left in the directory: the authority's key and
    // certificate, then the server's key and request, then the signed certificate. The && chain
    // stops at the first failure, so a zero status means that server.pem was made. The address
    // goes into subjectAltName because the client matches an IP host against that entry.
    Certificates() {
        const std::string d = dir_.path();
        std::string cmd = "cd '" + d +
                          "' && "
                          "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem "
                          "-days 1 -subj /CN=test-ca "
                          ">/dev/null 2>&1 && "
                          "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
                          "-subj /CN=127.0.0.1 "
                          ">/dev/null 2>&1 && "
                          "printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && "
                          "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key "
                          "-CAcreateserial -out server.pem "
                          "-days 1 -extfile ext.cnf >/dev/null 2>&1";
        ok_ = std::system(cmd.c_str()) == 0;
    }
    bool ok() const { return ok_; }
    std::string file(const char* name) const { return dir_.file(name); }

  private:
    testing::TempDir dir_;
    bool ok_ = false;
};

class TlsServer {
  public:
    // The certificate and key are read here, so they must exist before construction. One request
    // per connection keeps a worker from lingering on an idle connection while the destructor
    // joins.
    explicit TlsServer(const Certificates& certs)
        : server_(certs.file("server.pem").c_str(), certs.file("server.key").c_str()) {
        server_.set_keep_alive_max_count(1);
    }
    // stop() makes the listening call return, which lets join() finish; destroying a thread that
    // is still joinable would end the process. The check covers a server that was never started.
    ~TlsServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    httplib::SSLServer& routes() { return server_; }
    // Binding comes before the thread so that port_ is set once, with no race, before url() reads
    // it. The wait then keeps a test from calling stop() or connecting before the server runs.
    // Called earlier, url() would give port 0.
    void start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    httplib::SSLServer server_;
    std::thread thread_;
    int port_ = 0;
};

TEST(HttpFaults, TlsIsVerifiedAndNeverDowngraded) {
    Certificates certs;
    ASSERT_TRUE(certs.ok()) << "openssl could not make test certificates";
    testing::FakeServer plain;
    plain.routes().Get("/data", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("plain data", "text/plain");
    });
    plain.start();
    TlsServer tls(certs);
    tls.routes().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secure", "text/plain");
    });
    // The plain server is already started here, since its port becomes part of the redirect
    // target. The handler copies the finished address.
    std::string down = plain.url("/data");
    tls.routes().Get("/down", [down](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(down, 302);
    });
    tls.start();

    // Not trusted: an error value, never the data.
    auto untrusted = Client(5s).send({"GET", tls.url("/ok"), {}, {}}, 1024);
    ASSERT_FALSE(untrusted.ok());
    EXPECT_NE(untrusted.errorText().find("certificate"), std::string::npos)
        << untrusted.errorText();

    // Same server and route as the refused request; the added authority file is what differs, so
    // the success shows that trust alone caused the earlier failure.
    Client trusting(5s, certs.file("ca.pem"));
    auto ok = trusting.send({"GET", tls.url("/ok"), {}, {}}, 1024);
    ASSERT_TRUE(ok.ok()) << ok.errorText();
    EXPECT_EQ(ok->body, "secure");

    auto downgraded = trusting.send({"GET", tls.url("/down"), {}, {}}, 1024);
    // Without a credential the redirect itself is permitted, so it is the change from https to
    // http that fails, with an error text about the protocol.
    ASSERT_FALSE(downgraded.ok());
    EXPECT_NE(downgraded.errorText().find("Protocol"), std::string::npos) << downgraded.errorText();
    // With a credential the other origin alone refuses it, before anything is sent.
    auto withToken =
        trusting.send({"GET", tls.url("/down"), {{"Authorization", "Bearer t"}}, {}}, 1024);
    ASSERT_FALSE(withToken.ok());
    EXPECT_NE(withToken.errorText().find("another origin"), std::string::npos)
        << withToken.errorText();
}

TEST(HttpFaults, NamesThatDoNotResolve) {
    // The .invalid top-level domain is reserved and has no hosts, so the lookup fails without
    // depending on a real name.
    auto r = Client(3s).send({"GET", "http://no-such-host.invalid/", {}, {}}, 1024);
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.errorText().empty());
}

}  // namespace
}  // namespace meshdeck::http
