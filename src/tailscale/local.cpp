/*
 * Reads the Tailscale daemon over its unix socket and falls back to the command line tool when the
 * socket gives no way in. Single and streamed requests are built by the same private method, which
 * attaches the peer check to each. A failed exchange carries a text and a flag, and the flag alone
 * decides whether the tool is run or the failure itself becomes the reading. What the node serves
 * takes a second request, whose failure costs the reading only a note.
 */
#include "tailscale/local.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "config/settings.h"
#include "platform/text.h"
#include "tailscale/fetch.h"
#include "tailscale/serve.h"

namespace meshdeck {

namespace {

// The daemon answers the local API only for its own host name.
constexpr std::string_view kLocalHost = "http://local-tailscaled.sock";

}  // namespace

// A variable or setting that is empty or only blanks counts as not set, and the search goes on to
// the next source.
std::string daemonSocketPath() {
    if (const char* env = std::getenv("TAILSCALE_SOCKET"); env && !trimSpace(env).empty())
        return std::string(trimSpace(env));
    const auto settings = readSettings();
    if (auto it = settings.find(kTailscaleSocketSetting);
        it != settings.end() && !trimSpace(it->second).empty())
        return std::string(trimSpace(it->second));
    return std::string(kDaemonSocketDefault);
}

bool daemonOwnerAllowed(uid_t owner, uid_t self) {
    return owner == 0 || owner == self;
}

std::string notTheDaemonText(std::string_view path) {
    return "the socket at " + std::string(path) + " does not belong to the Tailscale daemon";
}

// Judges the process at the other end of the connection, not the owner of the socket file. A
// failed call or an answer of another size is refused like a wrong owner.
std::optional<Error> vetDaemonPeer(int fd, std::string_view path) {
    ucred peer{};
    socklen_t len = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || len != sizeof peer ||
        !daemonOwnerAllowed(peer.uid, geteuid()))
        return Error{notTheDaemonText(path)};
    return std::nullopt;
}

localAPI::localAPI(std::string socket)
    : socket_(std::move(socket)), client_(std::chrono::milliseconds(kToolTimeLimit)) {}

// A path that holds anything but a socket counts as absent. True does not mean that the daemon
// answers; only a request finds that out.
bool localAPI::present() const {
    struct stat st {};
    return stat(socket_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

http::Request localAPI::request(std::string_view path, bool* notDaemon) const {
    http::Request req;
    req.url = std::string(kLocalHost) + std::string(path);
    req.unixSocket = socket_;
    // The check copies the path but keeps the bare `notDaemon` pointer, so the flag must live
    // until the send is over. It is only ever set to true here; the caller starts it at false.
    req.vetSocket = [path = socket_, notDaemon](int fd) {
        auto refused = vetDaemonPeer(fd, path);
        if (refused && notDaemon) *notDaemon = true;
        return refused;
    };
    return req;
}

Result<std::string> localAPI::get(std::string_view path, std::size_t bodyLimit,
                                  localFailure* failure) const {
    localFailure none;
    localFailure& why = failure ? *failure : none;
    bool notDaemon = false;
    auto resp = client_.send(request(path, &notDaemon), bodyLimit);
    if (!resp) {
        why = {resp.errorText(), true};  // no answer from the daemon: the tool instead
        return resp.error();
    }
    // Judged before the other statuses because, of the answers the daemon can give, only this one
    // sends the caller to the tool.
    if (resp->status == 403) {
        why = {"the daemon denies this user its local API (" + resp->statusLine + ")", true};
        return Error{why.text};
    }
    // A 200 whose body broke off or hit the limit is a failure too, since half a document must not
    // reach the parser. The flag is false: the daemon did answer, so its error is shown.
    if (resp->status != 200 || resp->readError || resp->truncated) {
        why = {"tailscaled " + std::string(path) + ": " +
                   (resp->readError   ? resp->readError->text
                    : resp->truncated ? "answer larger than the limit"
                                      : resp->statusLine),
               false};
        return Error{why.text};
    }
    return std::move(resp->body);
}

Result<http::Response> localAPI::watch(std::string_view path, const http::LineStream& stream,
                                       bool* notDaemon) const {
    // The request holds only the address of `stream`, which must stay alive until the send
    // returns.
    auto req = request(path, notDaemon);
    req.stream = &stream;
    return client_.send(req, 1u << 16);  // a refusal's body; the stream's lines go by line
}

std::optional<statusSnapshot> fetchStatusOverSocket(const localAPI& api, const statusSnapshot& last,
                                                    localFailure& failure) {
    // Taken before the request, so that a slow answer makes the reading look older, never newer,
    // than it is.
    const Time fetchedAt = now();
    auto body = api.get("/localapi/v0/status", kToolOutputLimit, &failure);
    if (!body) return std::nullopt;
    auto parsed = parseStatusDocument(*body, statusParser(), last);
    if (!parsed) {
        failure = {"parse status JSON: " + parsed.errorText(), false};
        return std::nullopt;
    }
    statusSnapshot s = std::move(parsed).value();
    s.FetchedAt = fetchedAt;
    s.Source = tailscaleSource::socket;
    return s;
}

Result<std::vector<servedAddress>> fetchServing(const localAPI& api, std::string_view selfDNSName) {
    auto body = api.get("/localapi/v0/serve-config", kServeConfigBodyLimit);
    if (!body) return body.error();
    return decodeServeConfig(*body, selfDNSName);
}

// On failure `s` is left untouched, so the caller must already have put the last addresses in it.
std::optional<std::string> takeServing(statusSnapshot& s, Result<std::vector<servedAddress>> read) {
    if (!read) return "what this node serves could not be read: " + read.errorText();
    s.Serving = std::move(read).value();
    s.ServingRead = true;
    return std::nullopt;
}

statusSnapshot fetchStatusEither(const statusSnapshot& last) {
    const localAPI api(daemonSocketPath());
    if (!api.present()) return fetchStatusAfter(last);
    localFailure failure;
    if (auto s = fetchStatusOverSocket(api, last, failure)) {
        // Carried over before the second request, because takeServing leaves both fields as they
        // are when the read fails.
        s->Serving = last.Serving;
        s->ServingRead = last.ServingRead;
        if (auto note = takeServing(*s, fetchServing(api, s->DNSName))) s->SourceNote = *note;
        return std::move(*s);
    }
    // The daemon answered, but not usably: a failed reading marked as the socket's, without a run
    // of the tool.
    if (!failure.useTool) {
        auto s = failedSnapshot(now(), failure.text);
        s.Source = tailscaleSource::socket;
        return s;
    }
    statusSnapshot s = fetchStatusAfter(last);
    s.SourceNote = failure.text;
    return s;
}

}  // namespace meshdeck
