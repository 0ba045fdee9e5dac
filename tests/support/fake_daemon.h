/*
 * Answers HTTP over a unix socket inside the test process, one thread per connection and one
 * request per connection. The constructor starts an accept loop, which hands each client to
 * serve(); that picks the answer by request path, and the bus path goes on to serveBus(). Test and
 * connection threads share one mutex and one condition variable, through which a new bus script, a
 * finished serve-config read or the shutdown wakes a waiting bus stream. Tests may queue scripts
 * and change documents while clients are connected. The destructor ends held streams and joins the
 * threads.
 */
#pragma once

// A stand-in for the Tailscale daemon on a unix socket in a scratch folder: its status,
// its DERP map and its bus, each connection to the bus served by the next script of a
// table (what it writes, then whether it closes the stream or holds it open).

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace meshdeck::testing {

struct busScript {
    int status = 200;                 // of the answer to watch-ipn-bus
    std::vector<std::string> writes;  // written one by one, each flushed alone
    std::chrono::milliseconds gap{0};  // between one write and the next, as a burst comes
    bool close = false;               // ends the stream after them; else it is held open
    // Written once the serve configuration has been read again since the stream began
    // (what a message makes the reader read once more).
    std::vector<std::string> afterServeRead;
};

class fakeDaemon {
  public:
    // The path must fit sun_path with one byte left for the terminating zero. A socket file left
    // by an earlier run would make bind fail, so it is unlinked first. Listening starts before the
    // thread does, so a client can connect as soon as the constructor returns.
    explicit fakeDaemon(std::string path) : path_(std::move(path)) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        path_.copy(addr.sun_path, sizeof addr.sun_path - 1);
        unlink(path_.c_str());
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 16);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~fakeDaemon() {
        {
            // Set under the lock, so a bus thread between testing its condition and going to sleep
            // cannot miss the wake-up.
            std::lock_guard lock(mu_);
            stop_ = true;
        }
        cv_.notify_all();
        // Wakes the acceptor blocked in accept4, which closing the descriptor alone would not do
        // on Linux.
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        // Joined before served_ is walked: the acceptor is the other thread that touches the list,
        // so the loop below needs no lock.
        acceptor_.join();
        for (auto& s : served_) s.thread.join();
        unlink(path_.c_str());
    }

    const std::string& path() const { return path_; }
    // Scripts are used in the order added, one per bus connection; a connection that came first
    // waits in serveBus() for one.
    void addBus(busScript s) {
        std::lock_guard lock(mu_);
        bus_.push_back(std::move(s));
        cv_.notify_all();
    }
    void setStatus(std::string doc) {
        std::lock_guard lock(mu_);
        status_ = std::move(doc);
    }
    // What GET /localapi/v0/serve-config answers; a status other than 200 fails it.
    void setServeConfig(std::string doc, int status = 200) {
        std::lock_guard lock(mu_);
        serveConfig_ = std::move(doc);
        serveStatus_ = status;
    }
    int serveReads() const { return serveReads_; }
    int busConnections() const { return busConnections_; }
    int statusReads() const { return statusReads_; }
    std::string lastBusPath() {
        std::lock_guard lock(mu_);
        return lastBusPath_;
    }

  private:
    void acceptLoop() {
        for (;;) {
            const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            std::lock_guard lock(mu_);
            // The connections served already are joined: a thousand reconnects keep none.
            std::erase_if(served_, [](serving& s) {
                // The flag is the thread's last act, after it has finished with mu_, so joining
                // here under the lock cannot deadlock.
                if (!*s.done) return false;
                s.thread.join();
                return true;
            });
            auto done = std::make_shared<std::atomic<bool>>(false);
            served_.push_back({std::thread([this, c, done] {
                                   serve(c);
                                   close(c);
                                   *done = true;
                               }),
                               done});
        }
    }

    static void writeAll(int c, const std::string& s) {
        std::size_t done = 0;
        while (done < s.size()) {
            // send may take part of the data, hence the loop. MSG_NOSIGNAL turns a client that has
            // gone into an error return, where SIGPIPE would end the test process.
            const auto n = ::send(c, s.data() + done, s.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    static void answer(int c, int status, const std::string& body) {
        writeAll(c, "HTTP/1.1 " + std::to_string(status) +
                        (status == 200   ? " OK"
                         : status == 403 ? " Forbidden"
                                         : " Error") +
                        "\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }

    void serve(int c) {
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const auto n = read(c, buf, sizeof buf);
            if (n <= 0) return;
            head.append(buf, static_cast<std::size_t>(n));
        }
        // The text between the first two spaces: "GET /localapi/v0/status HTTP/1.1" has them at 3
        // and 23, giving 19 characters from 4. A query stays in the path, so the bus is matched by
        // prefix.
        const auto sp = head.find(' ');
        const std::string path = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
        if (path == "/localapi/v0/status") {
            ++statusReads_;
            std::string doc;
            {
                std::lock_guard lock(mu_);
                doc = status_;
            }
            answer(c, 200, doc);
        } else if (path == "/localapi/v0/serve-config") {
            std::unique_lock lock(mu_);
            const std::string doc = serveConfig_;
            const int status = serveStatus_;
            lock.unlock();
            answer(c, status, doc);
            lock.lock();
            // Counted after the answer is written, so a script's afterServeRead messages follow
            // it; raised under the lock so the waiting bus thread sees it.
            ++serveReads_;
            cv_.notify_all();
        } else if (path == "/localapi/v0/derpmap") {
            answer(c, 200,
                   R"({"Regions":{"1":{"RegionID":1,"RegionCode":"nyc"},)"
                   R"("2":{"RegionID":2,"RegionCode":"fra"}}})");
        } else if (path.rfind("/localapi/v0/watch-ipn-bus", 0) == 0) {
            serveBus(c, path);
        } else {
            answer(c, 404, "");
        }
    }

    void serveBus(int c, const std::string& path) {
        busScript script;
        {
            std::unique_lock lock(mu_);
            lastBusPath_ = path;
            cv_.wait(lock, [&] { return stop_ || !bus_.empty(); });
            if (stop_) return;
            script = std::move(bus_.front());
            bus_.pop_front();
        }
        ++busConnections_;
        if (script.status != 200) return answer(c, script.status, "denied\n");
        // Taken before the first byte goes out: a read that an early message prompts then counts
        // even if it ends before the wait below begins.
        const int serveReadsBefore = serveReads_;
        writeAll(c,
                 "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
        for (const auto& w : script.writes) {
            // No pause before the first write: three writes with a gap of 50 ms sleep twice.
            if (&w != &script.writes.front()) std::this_thread::sleep_for(script.gap);
            writeAll(c, w);
        }
        std::unique_lock lock(mu_);
        if (!script.afterServeRead.empty()) {
            cv_.wait(lock, [&] { return stop_ || serveReads_ > serveReadsBefore; });
            for (const auto& w : script.afterServeRead) writeAll(c, w);
        }
        // Returning lets the connection's thread close the socket, which is how the client sees
        // the end, as the header gave no length.
        if (script.close) return;
        cv_.wait(lock, [&] { return stop_; });
    }

    std::string path_;
    int fd_ = -1;
    std::mutex mu_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::deque<busScript> bus_;
    std::string status_ = "{}";
    std::string serveConfig_ = "null";
    int serveStatus_ = 200;
    std::string lastBusPath_;
    std::atomic<int> busConnections_{0};
    std::atomic<int> statusReads_{0};
    std::atomic<int> serveReads_{0};
    struct serving {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::thread acceptor_;
    std::vector<serving> served_;
};

}  // namespace meshdeck::testing
