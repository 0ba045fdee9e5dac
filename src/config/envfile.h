#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace meshdeck {

// "<config home>/meshdeck/cloudflare.env" and ".../umami.env", where the config home is
// $XDG_CONFIG_HOME when set and not empty, else $HOME/.config; empty when neither is set.
std::string cloudflareConfigPath();
std::string umamiConfigPath();

// The whole of a regular file of at most 64 KiB, or `maxBytes` (a symbolic link to one is
// fine unless `links` refuses it); anything else is an error ("… is not a regular file",
// "… is larger than 64 KiB", "… is a symbolic link").
inline constexpr std::size_t kMaxSmallFile = 64 * 1024;
enum class links { follow, refuse };
Result<std::string> readSmallFile(const std::string& path, std::size_t maxBytes = kMaxSmallFile,
                                  links followed = links::follow);

// Both readers read only a regular file of at most 64 KiB: anything else ("… is not a
// regular file", "… is larger than 64 KiB") is an error that comes with no value.

// The first non-empty value of "token", "API_TOKEN", "CF_API_TOKEN" or
// "CLOUDFLARE_API_TOKEN", in file order; an empty token when there is none.
Result<std::string> readTokenFromEnvFile(const std::string& path);

// Every key=value pair of the file, the last occurrence of a key winning; a read error
// part way gives the error alone.
Result<std::map<std::string, std::string>> readEnvFileMap(const std::string& path);

// "KEY=value" lines for the readers above, or an error naming the first value they would
// not read back as it is: one holding a line break, or with blanks or quotes at its ends.
Result<std::string> envFileContent(const std::vector<std::pair<std::string, std::string>>& lines);

// Writes a credential file whole and private (0600) from the lines. An existing file is
// replaced only when `replace`; otherwise, and on any failure, what to say.
std::optional<std::string> writeCredentialFile(
    const std::string& path, const std::vector<std::pair<std::string, std::string>>& lines,
    bool replace);

// A credential file that group or others may read is still used; this is the line that
// tells the operator so and how to mend it, or "" (also when there is no such file).
std::string exposedFileWarning(const std::string& path);

// Lexical path cleaning: repeated "/" collapse, "." elements go, ".." removes the element
// before it, a trailing "/" is dropped.
std::string cleanPath(const std::string& path);

}  // namespace meshdeck
