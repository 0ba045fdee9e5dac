#include "umami/config.h"

#include <cstdlib>
#include <mutex>
#include <tuple>

#include "config/envfile.h"
#include "config/secrets.h"
#include "config/settings.h"
#include "platform/json.h"
#include "platform/text.h"

namespace meshdeck {

namespace {

// The last token obtained by signing in, with the server and user it belongs to; memory
// only. A token is only ever offered back to the server that issued it.
struct cachedLogin {
    std::string token, baseURL, username;
};
std::mutex umamiTokenMu;
cachedLogin umamiCachedToken;

constexpr std::size_t kErrMessageLimit = 160;

std::string envTrimmed(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return std::string(trimSpace(v ? v : ""));
}

struct errorBody {
    struct Inner {
        std::string Message;
    };
    json::Raw Error;  // {"message": …} on most releases, a bare text on 2.16–2.20
    std::string Message;
};

bool decodeValue(json::Value v, errorBody::Inner& e, std::string& err) {
    return json::decodeObject(v, err, {json::field("message", e.Message)});
}

bool decodeValue(json::Value v, errorBody& e, std::string& err) {
    return json::decodeObject(v, err,
                              {json::field("error", e.Error), json::field("message", e.Message)});
}

struct loginResponse {
    std::string Token;
};

bool decodeValue(json::Value v, loginResponse& r, std::string& err) {
    return json::decodeObject(v, err, {json::field("token", r.Token)});
}

}  // namespace

bool hasAuth(const umamiConfig& cfg) {
    return !cfg.APIToken.empty() || !cfg.APIKey.empty() ||
           (!cfg.Username.empty() && !cfg.Password.empty());
}

bool hasUmamiAuthInMap(const std::map<std::string, std::string>& m) {
    auto value = [&](const char* key) {
        auto it = m.find(key);
        return it == m.end() ? std::string() : it->second;
    };
    return !value("UMAMI_API_TOKEN").empty() || !value("UMAMI_TOKEN").empty() ||
           !value("UMAMI_API_KEY").empty() ||
           (!value("UMAMI_USERNAME").empty() && !value("UMAMI_PASSWORD").empty());
}

std::string firstEnvPresent(const std::vector<std::string>& names) {
    for (const auto& n : names)
        if (!envTrimmed(n).empty()) return n;
    return "";
}

namespace {

// What was saved from the window, under the variables' names: the settings as they are,
// the secrets the settings say are in the keyring from it (only then is it asked). A secret
// the keyring cannot give leaves nothing saved used, not even half of it, and `note` says
// why.
std::map<std::string, std::string> savedFromWindow(const credentialChain& credentials,
                                                   std::string& note) {
    const auto settings = readSettings();
    auto setting = [&](const char* key) {
        auto it = settings.find(key);
        return it == settings.end() ? std::string() : it->second;
    };
    std::map<std::string, std::string> saved{
        {"UMAMI_BASE_URL", setting(kUmamiBaseURLSetting)},
        {"UMAMI_WEBSITE_ID", setting(kUmamiWebsiteSetting)},
        {"UMAMI_USERNAME", setting(kUmamiUserSetting)},
    };
    for (auto [name, marker] : {std::pair{"UMAMI_PASSWORD", kUmamiPasswordSaved},
                                {"UMAMI_API_TOKEN", kUmamiTokenSaved},
                                {"UMAMI_API_KEY", kUmamiKeySaved}}) {
        if (setting(marker) != kInKeyring) continue;
        auto found = credentials.saved(name);
        if (found.status == SecretStore::Status::found) saved[name] = found.value;
        if (found.status == SecretStore::Status::unavailable) {
            note = credentialChain::unavailableNote(found);
            return {};
        }
    }
    return saved;
}

}  // namespace

umamiConfig loadUmamiConfig(const credentialChain& credentials) {
    umamiConfig cfg;
    cfg.BaseURL = kUmamiDefaultBaseURL;
    cfg.WebsiteID = kUmamiDefaultWebsiteID;

    const std::string path = umamiConfigPath();
    std::map<std::string, std::string> file;
    if (!path.empty()) {
        if (auto m = readEnvFileMap(path)) {  // a file that fails part way contributes nothing
            file = std::move(*m);
            if (!file.empty()) cfg.FileWarning = exposedFileWarning(path);
            if (hasUmamiAuthInMap(file)) cfg.AuthSource = path;
        }
    }
    const auto saved = savedFromWindow(credentials, cfg.KeyringNote);
    // For each key in turn: the environment, then the file; then what was saved from the
    // window. Answers the value and where it came from.
    auto lookup =
        [&](std::initializer_list<const char*> keys) -> std::pair<std::string, std::string> {
        for (const char* key : keys) {
            if (std::string v = envTrimmed(key); !v.empty()) return {v, key};
            if (auto it = file.find(key); it != file.end()) {
                if (std::string_view v = trimSpace(it->second); !v.empty())
                    return {std::string(v), path};
            }
        }
        for (const char* key : keys) {
            if (auto it = saved.find(key); it != saved.end()) {
                if (std::string_view v = trimSpace(it->second); !v.empty())
                    return {std::string(v), std::string(kKeyringSource)};
            }
        }
        return {};
    };

    std::string base = lookup({"UMAMI_BASE_URL"}).first;
    if (!base.empty()) {
        while (!base.empty() && base.back() == '/') base.pop_back();
        cfg.BaseURL = base;
    }
    if (std::string id = lookup({"UMAMI_WEBSITE_ID"}).first; !id.empty()) cfg.WebsiteID = id;
    std::string usernameFrom, passwordFrom, tokenFrom, keyFrom;
    std::tie(cfg.Username, usernameFrom) = lookup({"UMAMI_USERNAME"});
    std::tie(cfg.Password, passwordFrom) = lookup({"UMAMI_PASSWORD"});
    std::tie(cfg.APIToken, tokenFrom) = lookup({"UMAMI_API_TOKEN", "UMAMI_TOKEN"});
    std::tie(cfg.APIKey, keyFrom) = lookup({"UMAMI_API_KEY"});
    if (base.empty() && cfg.APIToken.empty() && !cfg.APIKey.empty())
        cfg.BaseURL = kUmamiCloudAPIRoot;  // a key in use and no server named: Umami Cloud

    // The source named: the first variable present, else the file when it holds a
    // credential, else where the credential in use came from (the file or the keyring).
    if (!cfg.APIToken.empty() || !cfg.APIKey.empty()) {
        std::string name = firstEnvPresent({"UMAMI_API_TOKEN", "UMAMI_TOKEN", "UMAMI_API_KEY"});
        if (!name.empty())
            cfg.AuthSource = name;
        else if (cfg.AuthSource.empty())
            cfg.AuthSource = cfg.APIToken.empty() ? keyFrom : tokenFrom;
    } else if (!cfg.Username.empty() && !cfg.Password.empty()) {
        const char* user = std::getenv("UMAMI_USERNAME");
        if (user && *user)
            cfg.AuthSource = "UMAMI_USERNAME";
        else if (cfg.AuthSource.empty())
            cfg.AuthSource = usernameFrom == kKeyringSource || passwordFrom == kKeyringSource
                                 ? passwordFrom
                                 : path;
    }
    return cfg;
}

Result<umamiToken> umamiResolveToken(const http::Client& client, const umamiConfig& cfg) {
    for (const std::string* configured : {&cfg.APIToken, &cfg.APIKey}) {
        if (configured->empty()) continue;
        if (hasControlChar(*configured))  // it would break the header line it goes into
            return Error{controlCharText(cfg.AuthSource)};
        return umamiToken{*configured, cfg.AuthSource, configured == &cfg.APIKey};
    }
    {
        std::lock_guard lock(umamiTokenMu);
        const cachedLogin& c = umamiCachedToken;
        if (!c.token.empty() && c.baseURL == cfg.BaseURL && c.username == cfg.Username)
            return umamiToken{c.token, "login-cache"};
    }
    auto token = umamiLogin(client, cfg.BaseURL, cfg.Username, cfg.Password);  // outside the lock
    if (!token) return token.error();
    {
        std::lock_guard lock(umamiTokenMu);
        umamiCachedToken = {*token, cfg.BaseURL, cfg.Username};
    }
    return umamiToken{*token, "login"};
}

umamiAPI umamiAPIFor(const umamiConfig& cfg, const umamiToken& token) {
    if (token.apiKey) return {cfg.BaseURL, token.token, true};
    return {cfg.BaseURL + "/api", token.token, false};
}

std::string umamiCachedSignIn(const umamiConfig& cfg) {
    std::lock_guard lock(umamiTokenMu);
    const cachedLogin& c = umamiCachedToken;
    return c.baseURL == cfg.BaseURL && c.username == cfg.Username ? c.token : "";
}

void umamiClearCachedToken() {
    std::lock_guard lock(umamiTokenMu);
    umamiCachedToken = {};
}

Result<std::string> umamiLogin(const http::Client& client, const std::string& baseURL,
                               const std::string& username, const std::string& password) {
    http::Request req;
    req.method = "POST";
    req.url = baseURL + "/api/auth/login";
    req.headers = {{"Content-Type", "application/json"}};
    req.body = json::encodeSorted({{"username", username}, {"password", password}});
    auto resp = client.send(req, kUmamiLoginBodyLimit);
    if (!resp) return resp.error();
    // A read error is ignored: whatever arrived is used.
    if (resp->status >= 400) {
        Error e = umamiError(umamiErrMessage(resp->body, resp->statusLine));
        // Refused, whatever the words ("message.incorrect-username-password").
        if (resp->status == 401 || resp->status == 403) e.kind = ErrorKind::unauthorized;
        return e;
    }
    loginResponse login;
    if (auto err = json::decode(std::string_view(resp->body), login)) return *err;
    if (login.Token.empty()) return Error{"empty token in login response"};
    return login.Token;
}

Error umamiError(std::string message) {
    bool refused = toLower(message).find("unauthorized") != std::string::npos;
    return Error{std::move(message), refused ? ErrorKind::unauthorized : ErrorKind::other};
}

std::string umamiErrMessage(std::string_view body, std::string_view fallback) {
    errorBody e;
    if (!json::decode(body, e)) {
        std::string text;
        errorBody::Inner inner;
        if (e.Error.present() && !json::decode(e.Error, text) && !text.empty())
            return clipError(text);
        if (e.Error.present() && !json::decode(e.Error, inner) && !inner.Message.empty())
            return clipError(inner.Message);
        if (!e.Message.empty()) return clipError(e.Message);
    }
    std::string_view text = trimSpace(body);
    if (text.empty()) return clipError(fallback);
    return std::string(text.substr(0, kErrMessageLimit));
}

}  // namespace meshdeck
