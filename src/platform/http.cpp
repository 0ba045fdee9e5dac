#include "platform/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <array>
#include <charconv>
#include <memory>
#include <vector>
#include <cstring>
#include <mutex>

#include "platform/text.h"

namespace meshdeck::http {
namespace {

// Both Debian builds link libssh2, whose start-up (called from curl's) sets up OpenSSL's
// engines and algorithm tables: some 1.5 MB of libcrypto touched for a protocol this
// client never speaks (only http and https are allowed). Starting libssh2 first without
// its crypto makes curl's own start-up find it started. A libcurl without libssh2 has
// nothing to skip.
void skipSshCrypto(void* curl) {
    constexpr int kLibssh2InitNoCrypto = 0x1;  // LIBSSH2_INIT_NO_CRYPTO
    using InitFn = int (*)(int);
    if (auto init = reinterpret_cast<InitFn>(dlsym(curl, "libssh2_init")))
        init(kLibssh2InitNoCrypto);
}

// libcurl and the libraries it pulls in (TLS, Kerberos, LDAP, SSH) are loaded on the
// first exchange, not at start-up: the window opens without them, and a dashboard with
// nothing to ask over HTTP never maps them.
struct CurlLibrary {
#define MESHDECK_CURL_FUNCTIONS(X)                                                       \
    X(easy_cleanup)                                                                      \
    X(easy_getinfo)                                                                      \
    X(easy_reset)                                                                        \
    X(easy_init)                                                                         \
    X(easy_perform)                                                                      \
    X(easy_setopt) X(easy_strerror) X(free) X(global_init) X(share_init) X(share_setopt) \
        X(slist_append) X(slist_free_all) X(url) X(url_cleanup) X(url_get) X(url_set)
#define MESHDECK_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    MESHDECK_CURL_FUNCTIONS(MESHDECK_CURL_MEMBER)
#undef MESHDECK_CURL_MEMBER
    bool loaded = false;
    std::string error;  // why it is not

    CurlLibrary() {
        // The GnuTLS build first: either build maps GnuTLS (librtmp links it), and the
        // OpenSSL build adds libssl and OpenSSL's TLS state on top (its libcrypto stays,
        // through libssh2). Either keeps every rule below: verification, the system CA
        // store, TLS 1.2 at least, HTTP/2 by ALPN.
        void* handle = nullptr;
        for (const char* soname : {"libcurl-gnutls.so.4", "libcurl.so.4"}) {
            handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
            if (handle) break;
            const char* why = dlerror();
            error = why ? why : std::string("cannot load ") + soname;
        }
        if (!handle) return;
        bool all = true;
#define MESHDECK_CURL_LOAD(name)                                           \
    name = reinterpret_cast<decltype(name)>(dlsym(handle, "curl_" #name)); \
    all = all && name != nullptr;
        MESHDECK_CURL_FUNCTIONS(MESHDECK_CURL_LOAD)
#undef MESHDECK_CURL_LOAD
        skipSshCrypto(handle);
        loaded = all && global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        error = loaded ? "" : "libcurl is not usable";
    }
};

// Loaded once, by whichever thread asks first; never unloaded.
const CurlLibrary& lib() {
    static const CurlLibrary* library = new CurlLibrary;
    return *library;
}

// One name and TLS-session cache shared by every client in the process. Connections are
// not shared: libcurl does not support a shared connection cache across threads.
class SharedCache {
  public:
    SharedCache() {
        share_ = lib().share_init();
        lib().share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedCache::lock);
        lib().share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedCache::unlock);
        lib().share_setopt(share_, CURLSHOPT_USERDATA, this);
        lib().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        lib().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    CURLSH* handle() const { return share_; }

  private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<SharedCache*>(self)->mu_[static_cast<std::size_t>(data) % kLocks].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<SharedCache*>(self)->mu_[static_cast<std::size_t>(data) % kLocks].unlock();
    }
    static constexpr std::size_t kLocks = 8;
    CURLSH* share_;
    std::array<std::mutex, kLocks> mu_;
};

CURLSH* sharedCache() {
    static SharedCache* cache = new SharedCache;  // lives as long as the process
    return cache->handle();
}

struct Exchange {
    CURL* handle = nullptr;
    std::size_t limit = 0;
    Response resp;
    bool headersComplete = false;
    bool locationSeen = false;
    bool stoppedAtLimit = false;
    bool staysOnOrigin = false;    // set for requests that carry a credential
    std::optional<Error> refused;  // why the exchange was stopped on our side
    const Request* req = nullptr;
    std::string line;  // a streamed line so far, cut across chunks
    bool stopped = false;  // the stream's own callbacks ended it
    curl_socket_t opened = CURL_SOCKET_BAD;  // the socket of a connection opened for it
};

struct UrlDeleter {
    void operator()(CURLU* u) const { lib().url_cleanup(u); }
};

// "scheme://host:port" of `location` resolved against `base`; empty when either is unusable.
std::string originOf(const char* base, std::string_view location) {
    std::unique_ptr<CURLU, UrlDeleter> u(lib().url());
    if (!u || lib().url_set(u.get(), CURLUPART_URL, base, 0) != CURLUE_OK) return "";
    if (!location.empty() &&
        lib().url_set(u.get(), CURLUPART_URL, std::string(location).c_str(), 0) != CURLUE_OK)
        return "";
    std::string out;
    for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* value = nullptr;
        if (lib().url_get(u.get(), part, &value, CURLU_DEFAULT_PORT) != CURLUE_OK) return "";
        out += value;
        out += '|';
        lib().free(value);
    }
    return out;
}

// A redirect that would take a credential (a key header, a password) to another origin.
bool leavesOrigin(Exchange& ex, std::string_view location) {
    char* current = nullptr;
    lib().easy_getinfo(ex.handle, CURLINFO_EFFECTIVE_URL, &current);
    if (!current) return true;
    std::string here = originOf(current, "");
    return here.empty() || originOf(current, location) != here;
}

bool isRedirect(int code) {
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    std::string_view line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        // "HTTP/1.1 403 Forbidden" or "HTTP/2 403": a new response begins (after a redirect
        // or an interim 1xx answer).
        auto sp = line.find(' ');
        std::string_view rest = sp == line.npos ? "" : line.substr(sp + 1);
        int code = 0;
        std::size_t i = 0;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9')
            code = code * 10 + (rest[i++] - '0');
        std::string_view reason = i < rest.size() ? rest.substr(i + 1) : "";
        if (reason.empty()) reason = reasonPhrase(code);
        ex->resp.status = code;
        ex->resp.retryAfter.reset();
        ex->resp.statusLine = std::to_string(code);
        if (!reason.empty()) ex->resp.statusLine += " " + clipError(reason);
        ex->locationSeen = false;
    } else if (startsWithNoCase(line, "retry-after:")) {
        const std::string_view value = trimSpace(line.substr(12));
        int seconds = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        if (ec == std::errc{} && end == value.data() + value.size() && seconds >= 0)
            ex->resp.retryAfter = seconds;
    } else if (startsWithNoCase(line, "location:")) {
        ex->locationSeen = true;
        if (ex->staysOnOrigin && isRedirect(ex->resp.status) &&
            leavesOrigin(*ex, trimSpace(line.substr(9)))) {
            ex->refused =
                Error{"redirect to another origin refused: the request carries a credential"};
            return 0;  // stops the exchange before anything is sent there
        }
    } else if (line.empty()) {
        int c = ex->resp.status;
        bool interim = c < 200 || (ex->locationSeen && isRedirect(c));
        if (!interim) ex->headersComplete = true;
    }
    return size * n;
}

constexpr std::size_t kKeptLineRoom = 1u << 20;
constexpr long kStreamChunk = 256L << 10;

// A streamed answer's chunk, split into lines; a line is passed on once it is whole.
std::size_t onStreamBody(Exchange& ex, std::string_view chunk) {
    const LineStream& stream = *ex.req->stream;
    const std::size_t len = chunk.size();
    while (!chunk.empty()) {
        const auto nl = chunk.find('\n');
        const std::string_view piece = chunk.substr(0, nl);
        if (ex.line.size() + piece.size() > stream.lineLimit) {
            ex.refused = Error{"a line of the stream is longer than " +
                               std::to_string(stream.lineLimit >> 20) + " MiB"};
            return 0;
        }
        if (nl == std::string_view::npos) {
            ex.line.append(piece);
            break;
        }
        std::string_view whole = piece;
        if (!ex.line.empty()) whole = ex.line.append(piece);
        if (!whole.empty() && whole.back() == '\r') whole.remove_suffix(1);
        if (!stream.line(whole)) {
            ex.stopped = true;
            return 0;
        }
        // The room of an ordinary line is kept; a long one's (a first message of the whole
        // status) goes with it.
        if (ex.line.capacity() > kKeptLineRoom)
            std::string().swap(ex.line);
        else
            ex.line.clear();
        chunk.remove_prefix(nl + 1);
    }
    return len;
}

std::size_t onBody(char* data, std::size_t size, std::size_t n, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    std::size_t len = size * n;
    if (ex->req->stream && ex->resp.status == 200) {
        if (ex->req->stream->going && !ex->req->stream->going()) {
            ex->stopped = true;
            return 0;
        }
        const std::size_t taken = onStreamBody(*ex, std::string_view(data, len));
        if (taken == len && ex->req->stream->chunkRead) ex->req->stream->chunkRead();
        return taken;
    }
    std::size_t room = ex->limit - ex->resp.body.size();
    if (len > room) {
        ex->resp.body.append(data, room);
        ex->resp.truncated = true;
        ex->stoppedAtLimit = true;
        return 0;  // stop reading: the rest of the body is not wanted
    }
    ex->resp.body.append(data, len);
    return len;
}

// Any header but the content-negotiation ones may hold a credential: libcurl drops only
// Authorization and cookies on a redirect to another host, never a custom key header.
bool carriesCredential(const Request& req) {
    if (req.body) return true;
    for (const auto& [name, value] : req.headers) {
        if (!equalFold(name, "Accept") && !equalFold(name, "Content-Type")) return true;
    }
    return false;
}

// The socket libcurl opens for a new connection, kept to vet once it is connected.
int keepSocket(void* user, curl_socket_t fd, curlsocktype) {
    static_cast<Exchange*>(user)->opened = fd;
    return CURL_SOCKOPT_OK;
}

// Vets the connected socket's peer before libcurl sends a byte over it. A connection kept
// from an earlier request opened no socket now: it was vetted then.
int vetBeforeSending(void* user, char*, char*, int, int) {
    auto* ex = static_cast<Exchange*>(user);
    if (ex->opened == CURL_SOCKET_BAD) return CURL_PREREQFUNC_OK;
    if (auto why = ex->req->vetSocket(ex->opened)) {
        ex->refused = std::move(*why);
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

// Asked about once a second while a streamed answer is silent.
int streamProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* ex = static_cast<Exchange*>(user);
    const auto& going = ex->req->stream->going;
    if (!going || going()) return 0;
    ex->stopped = true;
    return 1;
}

struct SlistDeleter {
    void operator()(curl_slist* l) const { lib().slist_free_all(l); }
};

}  // namespace

// The client's idle handles: each keeps its connections open for the next request, so a
// fetch of many pages opens one connection (and reads the CA bundle once), not one a page.
struct Client::Handles {
    std::mutex mu;
    std::vector<CURL*> idle;
    ~Handles() {
        for (CURL* h : idle) lib().easy_cleanup(h);
    }
};

Client::Client(std::chrono::milliseconds timeout, std::string caBundle)
    : timeout_(timeout), caBundle_(std::move(caBundle)), handles_(std::make_shared<Handles>()) {}

Client::~Client() = default;

namespace {

// A handle from the client's idle ones (or a new one), given back when the request ends;
// requests at once from several threads each have their own.
class Lease {
  public:
    explicit Lease(const std::shared_ptr<Client::Handles>& pool) : pool_(pool) {
        std::lock_guard lock(pool_->mu);
        if (!pool_->idle.empty()) {
            handle_ = pool_->idle.back();
            pool_->idle.pop_back();
        }
        if (handle_)
            lib().easy_reset(handle_);  // its connections and caches stay; its options go
        else
            handle_ = lib().easy_init();
    }
    ~Lease() {
        if (!handle_) return;
        std::lock_guard lock(pool_->mu);
        pool_->idle.push_back(handle_);
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    CURL* get() const { return handle_; }

  private:
    std::shared_ptr<Client::Handles> pool_;
    CURL* handle_ = nullptr;
};

}  // namespace

Result<Response> Client::send(const Request& req, std::size_t bodyLimit) const {
    if (!lib().loaded) return Error{lib().error};
    CURLSH* share = sharedCache();
    Lease curl(handles_);
    if (!curl.get()) return Error{"cannot create an HTTP request"};
    CURL* h = curl.get();

    for (const auto& [name, value] : req.headers) {
        // A line break would end the header line and start another of the value's making.
        if (hasControlChar(value)) return Error{"header " + name + " holds a control character"};
    }

    Exchange ex;
    ex.handle = h;
    ex.limit = bodyLimit;
    ex.staysOnOrigin = carriesCredential(req);
    ex.req = &req;
    char errbuf[CURL_ERROR_SIZE] = {};

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const auto& [name, value] : req.headers) {
        std::string line = name + ": " + value;
        headers.reset(lib().slist_append(headers.release(), line.c_str()));
    }
    headers.reset(lib().slist_append(headers.release(), "Expect:"));

    lib().easy_setopt(h, CURLOPT_SHARE, share);
    lib().easy_setopt(h, CURLOPT_URL, req.url.c_str());
    lib().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // The path goes as it was built: libcurl would otherwise resolve "/./" and "/../", and a
    // segment of the server's own making ("..") would take a request, and its credential,
    // to another endpoint than the one named.
    lib().easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    // An answer fetched over TLS is not traded for one sent in the clear.
    bool secure = req.url.rfind("https://", 0) == 0;
    lib().easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    if (!caBundle_.empty()) lib().easy_setopt(h, CURLOPT_CAINFO, caBundle_.c_str());
    lib().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (req.stream) {
        lib().easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_.count()));
        lib().easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        lib().easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &streamProgress);
        lib().easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
        // A burst of a few hundred messages read in one go, so it is folded at once.
        lib().easy_setopt(h, CURLOPT_BUFFERSIZE, kStreamChunk);
    } else {
        lib().easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
    }
    if (!req.unixSocket.empty()) {
        lib().easy_setopt(h, CURLOPT_UNIX_SOCKET_PATH, req.unixSocket.c_str());
    }
    if (req.vetSocket) {
        lib().easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &keepSocket);
        lib().easy_setopt(h, CURLOPT_SOCKOPTDATA, &ex);
        lib().easy_setopt(h, CURLOPT_PREREQFUNCTION, &vetBeforeSending);
        lib().easy_setopt(h, CURLOPT_PREREQDATA, &ex);
    }
    lib().easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    lib().easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    lib().easy_setopt(h, CURLOPT_POSTREDIR, 0L);          // POST becomes GET on 301/302/303
    lib().easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);  // no credentials to another host
    lib().easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    lib().easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // TLS 1.2 at least, whatever the TLS library's own default.
    lib().easy_setopt(h, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    lib().easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    lib().easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    lib().easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    lib().easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    lib().easy_setopt(h, CURLOPT_HEADERDATA, &ex);
    lib().easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    lib().easy_setopt(h, CURLOPT_WRITEDATA, &ex);
    if (req.method == "POST") {
        const std::string& body = req.body ? *req.body : std::string();
        lib().easy_setopt(h, CURLOPT_POST, 1L);
        lib().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        lib().easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
    } else if (req.method != "GET") {
        lib().easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    }

    CURLcode rc = lib().easy_perform(h);
    if (ex.refused) return std::move(*ex.refused);
    if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && ex.stoppedAtLimit) ||
        ((rc == CURLE_WRITE_ERROR || rc == CURLE_ABORTED_BY_CALLBACK) && ex.stopped))
        return std::move(ex.resp);

    std::string text = errbuf[0] ? errbuf : lib().easy_strerror(rc);
    if (ex.headersComplete) {
        ex.resp.readError = Error{std::move(text)};
        return std::move(ex.resp);
    }
    return Error{std::move(text)};
}

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

void appendEscaped(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

}  // namespace

std::string escapePathSegment(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        // Sub-delimiters that mean nothing inside one segment stay as they are.
        if (isUnreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@')
            out += static_cast<char>(c);
        else
            appendEscaped(out, c);
    }
    return out;
}

std::string escapeQueryComponent(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (isUnreserved(c))
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else
            appendEscaped(out, c);
    }
    return out;
}

std::string encodeQuery(const std::map<std::string, std::string>& params) {
    std::string out;
    for (const auto& [k, v] : params) {
        if (!out.empty()) out += '&';
        out += escapeQueryComponent(k) + "=" + escapeQueryComponent(v);
    }
    return out;
}

std::string_view reasonPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 413:
            return "Request Entity Too Large";
        case 415:
            return "Unsupported Media Type";
        case 422:
            return "Unprocessable Entity";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "";
    }
}

}  // namespace meshdeck::http
