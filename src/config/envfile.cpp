#include "config/envfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace meshdeck {
namespace {

constexpr std::size_t kMaxLine = 65535;

std::string getenvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string configPath(const char* file) {
    std::string base = getenvOrEmpty("XDG_CONFIG_HOME");
    if (base.empty()) {
        std::string home = getenvOrEmpty("HOME");
        if (home.empty()) return "";
        base = home + "/.config";
    }
    return cleanPath(base + "/meshdeck/" + file);
}

// Calls `onLine` for each line (without its line end) until it returns false.
// Returns the open or read error, if any.
std::optional<Error> forEachLine(const std::string& path,
                                 const std::function<bool(std::string_view)>& onLine) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error{"open " + path + ": " + std::strerror(errno)};
    std::optional<Error> err;
    std::string pending;
    char buf[16384];
    bool stopped = false;
    while (!stopped) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = Error{"read " + path + ": " + std::strerror(errno)};
            break;
        }
        if (n == 0) {
            if (!pending.empty()) {
                if (pending.size() > kMaxLine)
                    err = Error{"read " + path + ": line too long"};
                else
                    onLine(pending);
            }
            break;
        }
        std::string_view chunk(buf, static_cast<std::size_t>(n));
        while (!chunk.empty()) {
            auto nl = chunk.find('\n');
            if (nl == chunk.npos) {
                pending.append(chunk);
                chunk = {};
                // One byte more may still be the CR of a CR LF line end.
                if (pending.size() > kMaxLine + 1) {
                    err = Error{"read " + path + ": line too long"};
                    stopped = true;
                }
                break;
            }
            pending.append(chunk.substr(0, nl));
            chunk.remove_prefix(nl + 1);
            std::string_view line = pending;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // part of the end
            if (line.size() > kMaxLine) {
                err = Error{"read " + path + ": line too long"};
                stopped = true;
                break;
            }
            if (!onLine(line)) {
                stopped = true;
                break;
            }
            pending.clear();
        }
    }
    ::close(fd);
    return err;
}

std::string_view stripQuotes(std::string_view v) {
    while (!v.empty() && (v.front() == '"' || v.front() == '\'')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == '"' || v.back() == '\'')) v.remove_suffix(1);
    return v;
}

// Splits one line into key and value; nullopt for blank lines, comments and lines
// without "=".
std::optional<std::pair<std::string_view, std::string_view>> parseLine(std::string_view raw) {
    std::string_view line = trimSpace(raw);
    if (line.empty() || line.front() == '#') return std::nullopt;
    auto eq = line.find('=');
    if (eq == line.npos) return std::nullopt;
    return std::pair{trimSpace(line.substr(0, eq)), stripQuotes(trimSpace(line.substr(eq + 1)))};
}

}  // namespace

std::string cloudflareConfigPath() {
    return configPath("cloudflare.env");
}
std::string umamiConfigPath() {
    return configPath("umami.env");
}

std::pair<std::string, std::optional<Error>> readTokenFromEnvFile(const std::string& path) {
    static constexpr std::string_view kKeys[] = {"token", "API_TOKEN", "CF_API_TOKEN",
                                                 "CLOUDFLARE_API_TOKEN"};
    std::string token;
    auto err = forEachLine(path, [&](std::string_view raw) {
        auto kv = parseLine(raw);
        if (!kv || kv->second.empty()) return true;
        for (auto key : kKeys) {
            if (kv->first == key) {
                token = kv->second;
                return false;
            }
        }
        return true;
    });
    if (!token.empty()) return {token, std::nullopt};
    return {"", err};
}

std::pair<std::map<std::string, std::string>, std::optional<Error>> readEnvFileMap(
    const std::string& path) {
    std::map<std::string, std::string> values;
    auto err = forEachLine(path, [&](std::string_view raw) {
        if (auto kv = parseLine(raw)) values[std::string(kv->first)] = kv->second;
        return true;
    });
    return {std::move(values), err};
}

std::string cleanPath(const std::string& path) {
    if (path.empty()) return ".";
    bool rooted = path.front() == '/';
    std::vector<std::string_view> parts;
    std::string_view rest = path;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view elem = rest.substr(0, slash);
        rest = slash == rest.npos ? std::string_view{} : rest.substr(slash + 1);
        if (elem.empty() || elem == ".") continue;
        if (elem == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!rooted)
                parts.push_back(elem);
            continue;
        }
        parts.push_back(elem);
    }
    std::string out = rooted ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    if (out.empty()) return ".";
    return out;
}

}  // namespace meshdeck
