#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cloudflare/client.h"
#include "config/secrets.h"
#include "config/setup.h"

namespace meshdeck {

// Why a token typed into the form cannot be used, or nothing: empty or blank, or holding a
// control character.
std::optional<std::string> cfTokenProblem(std::string_view token);

// A check of a token against the API: "token active" or the API's own error, then whether
// the zones can be listed. `ok` when the token is active.
struct cfTokenCheck {
    bool ok = false;
    std::string text;
};
cfTokenCheck checkCloudflareToken(const std::string& token, std::string_view apiBase = kCFAPIBase);

// Saves the token in the keyring and notes in the settings that it is there; with an
// empty token removes both. What went wrong, or nothing.
std::optional<setupFailure> saveCloudflareToken(const credentialChain& credentials,
                                                const std::string& token);

// Where no keyring keeps it: the token written to the credential file, created private
// (0600) and whole. An existing file is replaced only when `replace`; otherwise, and on
// any failure, what to say.
std::optional<std::string> writeCloudflareEnvFile(const std::string& token, bool replace);

}  // namespace meshdeck
