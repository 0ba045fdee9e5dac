#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/secrets.h"
#include "platform/http.h"
#include "platform/result.h"

namespace meshdeck {

// Used when nothing names a server or a website. The default server is the usual local
// self-hosted address, so that a password is never sent to a host the user did not name.
inline constexpr std::string_view kUmamiDefaultBaseURL = "http://localhost:3000";
inline constexpr std::string_view kUmamiDefaultWebsiteID = "00000000-0000-0000-0000-000000000000";
// API keys exist only on Umami Cloud; with a key and no server named, this is the API root.
inline constexpr std::string_view kUmamiCloudAPIRoot = "https://api.umami.is/v1";
inline constexpr std::size_t kUmamiLoginBodyLimit = 1024 * 1024;

struct umamiConfig {
    // Without a trailing "/": the server's origin, or with an API key in use the API root
    // (Umami Cloud's unless UMAMI_BASE_URL names another).
    std::string BaseURL;
    std::string WebsiteID;
    std::string Username;
    std::string Password;
    std::string APIToken;
    std::string APIKey;
    std::string AuthSource;   // the variable's name or the credential file's path
    std::string FileWarning;  // umami.env is used and others can read it
    std::string KeyringNote;  // why a secret saved in the keyring could not be read
};

// From the environment, umami.env and what was saved from the window, read afresh at
// every call.
umamiConfig loadUmamiConfig(const credentialChain& credentials);
bool hasAuth(const umamiConfig& cfg);
bool hasUmamiAuthInMap(const std::map<std::string, std::string>& m);
// The first name whose environment variable holds more than white space.
std::string firstEnvPresent(const std::vector<std::string>& names);

struct umamiToken {
    std::string token;
    std::string source;   // the configuration's label, "login-cache" or "login"
    bool apiKey = false;  // an Umami Cloud API key, not a bearer token
};

// Where and how the API is called: a self-hosted server under "{base}/api" with a bearer
// token, or Umami Cloud under its API root with the key in "x-umami-api-key".
struct umamiAPI {
    std::string root;  // "http://localhost:3000/api", "https://api.umami.is/v1"
    std::string token;
    bool apiKey = false;
    std::function<void()> pace;  // called before each call, when set (it may wait)
};
umamiAPI umamiAPIFor(const umamiConfig& cfg, const umamiToken& token);

// A configured token or key, else the token cached for this server and user, else a
// fresh sign-in. A configured credential holding a control character is an error.
Result<umamiToken> umamiResolveToken(const http::Client& client, const umamiConfig& cfg);
void umamiClearCachedToken();
// The sign-in token cached for this server and user, empty when there is none.
std::string umamiCachedSignIn(const umamiConfig& cfg);
Result<std::string> umamiLogin(const http::Client& client, const std::string& baseURL,
                               const std::string& username, const std::string& password);
// The server's message from a failed response: "error" when it is a text, "error"."message",
// "message", the trimmed body cut at 160 bytes, or the fallback for an empty body.
std::string umamiErrMessage(std::string_view body, std::string_view fallback);
// A refusal as an error value: of the unauthorized kind when the server's message says so
// in any letter case ("Unauthorized", "unauthorized"), the word Umami answers a refused
// token with.
Error umamiError(std::string message);

}  // namespace meshdeck
