#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace meshdeck::testing {

// An in-process HTTP server on 127.0.0.1 at a free port, for the fetch tests.
class FakeServer {
  public:
    // One request per connection, so that stopping never waits on an idle keep-alive; no
    // delayed acknowledgement between a request and its answer.
    FakeServer() {
        server_.set_keep_alive_max_count(1);
        server_.set_tcp_nodelay(true);
    }
    ~FakeServer() { stop(); }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    httplib::Server& routes() { return server_; }
    // Many requests per connection, as real servers take them (for what reuses one). An
    // idle connection is kept ten seconds: a loaded machine can leave more than a second
    // between two requests of one fetch. The clients close theirs before the server stops,
    // so stopping does not wait on it.
    void keepAlive() {
        server_.set_keep_alive_max_count(100000);
        server_.set_keep_alive_timeout(10);
    }

    // Starts listening; call after the routes are set.
    void start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop() {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

    int port() const { return port_; }
    std::string url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace meshdeck::testing
