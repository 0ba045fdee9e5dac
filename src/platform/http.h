#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace meshdeck::http {

// A body read line by line as it comes (a stream of messages that never ends by itself),
// for an answer of status 200; any other answer's body is read whole as usual.
struct LineStream {
    // Each line without its "\n" (nor a "\r" before it); false stops the exchange.
    std::function<bool(std::string_view line)> line;
    // A line longer than this stops the exchange with an error.
    std::size_t lineLimit = 64u << 20;
    // Asked at every chunk and about once a second while nothing comes; false stops.
    std::function<bool()> going;
    // After the lines of each chunk read at once (what the server wrote in one go): a
    // reader that folds lines tells its readers once a burst, not once a line.
    std::function<void()> chunkRead;
};

struct Request {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    // Connects to this unix socket instead of the URL's host (whose name is still sent).
    std::string unixSocket;
    // Given the connected socket before anything is sent over it (a connection kept from an
    // earlier request was given it then); an error refuses the
    // exchange with it (whose peer it is: the daemon's, or someone else's).
    std::function<std::optional<Error>(int fd)> vetSocket;
    // When set, the body goes line by line to the stream instead of into the response, and
    // the exchange has no time limit past connecting (the stream's `going` ends it).
    const LineStream* stream = nullptr;
};

struct Response {
    int status = 0;
    std::string statusLine;  // "403 Forbidden", also where the server sent no reason phrase
    std::string body;        // at most the byte limit; a longer body is cut short
    bool truncated = false;
    // Retry-After in seconds, when the answer gave one as a number of seconds.
    std::optional<int> retryAfter;
    // Set when the exchange broke after the headers had arrived; `body` holds what came.
    std::optional<Error> readError;
};

// A blocking HTTP(S) client. The time limit covers the whole exchange: connecting,
// sending and reading the body. Redirects are followed like a browser does (at most 10;
// POST becomes GET on 301, 302 and 303); an https request is never redirected to plain
// http, and a request that carries a credential (a body, such as a sign-in's password, or
// any header but Accept and Content-Type, such as a token or an API key) never to another
// origin (scheme, host, port): that redirect is an error and nothing is sent there. A
// header value holding a control character is refused before anything is sent. TLS
// certificates are always verified. Safe to use from several threads.
class Client {
  public:
    // `caBundle` adds nothing in the program; tests name a file holding their own
    // certificate authority, since verification is always on.
    explicit Client(std::chrono::milliseconds timeout, std::string caBundle = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Transport failures (name lookup, connection, TLS, the time limit) come back as the
    // error, in the client library's own words.
    Result<Response> send(const Request& req, std::size_t bodyLimit) const;

    std::chrono::milliseconds timeout() const { return timeout_; }

    struct Handles;

  private:
    std::chrono::milliseconds timeout_;
    std::string caBundle_;
    // Kept between requests, so that the connections they opened are used again.
    std::shared_ptr<Handles> handles_;
};

// One URL path segment, percent-encoded: "a/b" becomes "a%2Fb".
std::string escapePathSegment(std::string_view s);
// A query component: blanks become "+", everything but letters, digits and "-_.~" is
// percent-encoded.
std::string escapeQueryComponent(std::string_view s);
// "k1=v1&k2=v2" with the keys in sorted order.
std::string encodeQuery(const std::map<std::string, std::string>& params);

// The reason phrase of a standard status code, or "" when there is none.
std::string_view reasonPhrase(int status);

}  // namespace meshdeck::http
