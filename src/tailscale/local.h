#pragma once

// The Tailscale daemon's local API, over its unix socket: HTTP through the one client,
// to the host "local-tailscaled.sock", to a socket whose peer is vetted first.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"
#include "platform/result.h"
#include "tailscale/snapshot.h"

namespace meshdeck {

inline constexpr std::string_view kDaemonSocketDefault = "/var/run/tailscale/tailscaled.sock";

// TAILSCALE_SOCKET from the environment, else from the settings file, else the default.
std::string daemonSocketPath();

// Whether a socket whose peer runs as `owner` may be the daemon's for this program, run as
// `self`: the daemon runs as root, or as this user for a userspace daemon.
bool daemonOwnerAllowed(uid_t owner, uid_t self);
// "the socket at PATH does not belong to the Tailscale daemon"
std::string notTheDaemonText(std::string_view path);
// The peer's credentials on a connected socket, judged by daemonOwnerAllowed.
std::optional<Error> vetDaemonPeer(int fd, std::string_view path);

// Why a local API exchange gave no usable answer, and whether the tool is the way instead
// (no socket, a peer that is not the daemon, a daemon that denies this user).
struct localFailure {
    std::string text;
    bool useTool = false;
};

// The daemon's local API at one socket.
class localAPI {
  public:
    explicit localAPI(std::string socket);

    const std::string& socket() const { return socket_; }
    // Whether a socket is there at all (no daemon: the tool, as before the socket).
    bool present() const;

    // GET of a local API path ("/localapi/v0/status"): its body when the answer is 200.
    Result<std::string> get(std::string_view path, std::size_t bodyLimit,
                            localFailure* failure = nullptr) const;
    // A streamed GET: each line to `stream` until it stops or the daemon ends it.
    // `notDaemon` is set when the socket's peer was refused.
    Result<http::Response> watch(std::string_view path, const http::LineStream& stream,
                                 bool* notDaemon) const;

  private:
    http::Request request(std::string_view path, bool* notDaemon = nullptr) const;
    std::string socket_;
    http::Client client_;
};

// One reading through the socket: `GET /localapi/v0/status`, the same document the tool
// prints, after `last`. `failure` says why there is none.
std::optional<statusSnapshot> fetchStatusOverSocket(const localAPI& api, const statusSnapshot& last,
                                                    localFailure& failure);

// What the node serves: `GET /localapi/v0/serve-config`, its TCP forwards named by
// `selfDNSName`.
Result<std::vector<servedAddress>> fetchServing(const localAPI& api, std::string_view selfDNSName);
// Puts what `fetchServing` read into `s`; a failure keeps the last addresses and answers
// what the screen's muted line says of it.
std::optional<std::string> takeServing(statusSnapshot& s, Result<std::vector<servedAddress>> read);

// The socket when there is one and it answers as the daemon, else the tool; the reading
// says which.
statusSnapshot fetchStatusEither(const statusSnapshot& last);

}  // namespace meshdeck
