/*
 * Plays a broken HTTP peer, for tests of timeouts and dropped connections. The constructor opens a
 * listening socket and, except in the silent mode, starts a thread that takes one connection at a
 * time, reads from it, may send the start of an answer, and resets it. The destructor ends that
 * thread by shutting down the socket it waits on, so the object must live as long as its URL is in
 * use.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace meshdeck::testing {

// A TCP port on 127.0.0.1 that takes connections (the kernel completes them) and never
// answers, or, with `reset`, reads the request and resets the connection.
class RawServer {
  public:
    enum class Mode { Silent, Reset, ResetMidBody };

    explicit RawServer(Mode mode) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 16);
        // The address was bound with port 0, which lets the kernel choose a free one; getsockname
        // tells which.
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Silent mode never calls accept: connections stay in the listen queue, and a client's
        // request gets no answer.
        if (mode != Mode::Silent) {
            thread_ = std::thread([this, mode] {
                while (!stop_) {
                    int c = accept(fd_, nullptr, nullptr);
                    if (c < 0) return;
                    char buf[4096];
                    [[maybe_unused]] auto n = read(c, buf, sizeof buf);
                    if (mode == Mode::ResetMidBody) {
                        // Promises 1000 bytes of body but sends 11, so the client is still waiting
                        // for the rest when the reset comes.
                        std::string head =
                            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                            "1000\r\n\r\n{\"success\":";
                        [[maybe_unused]] auto w = write(c, head.data(), head.size());
                        // Gives the client 50 ms to read the partial answer, since a reset can
                        // discard data it has not read yet.
                        usleep(50000);
                    }
                    // Lingering for zero seconds makes close send a reset instead of an orderly
                    // end, which the client could take for a normal close.
                    linger lg{1, 0};  // close with a reset
                    setsockopt(c, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
                    close(c);
                }
            });
        }
    }
    ~RawServer() {
        stop_ = true;
        // Wakes a thread blocked in accept, which then fails and ends the loop; without it the
        // join below could wait forever.
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    std::string url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace meshdeck::testing
