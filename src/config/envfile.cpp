/*
 * Reads and writes small KEY=value files and works out where they live. Reading runs from
 * readSmallFile, which loads the whole file, through forEachLine and parseLine to a callback that
 * either picks one token or fills a map. Writing runs the other way: envFileContent refuses values
 * that parseLine's trimming would alter, and only then does writeCredentialFile touch the disk.
 * Failures come back as values carrying a message, and no state is kept between calls.
 */
#include "config/envfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "config/state.h"
#include "platform/text.h"

namespace meshdeck {
namespace {

// At the default limit of 65536 bytes, just one kind of file can exceed this: one that is full to
// the last byte and has no newline at all.
constexpr std::size_t kMaxLine = 65535;

std::string getenvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Returns before cleanPath when there is no home, because cleanPath would otherwise produce a
// usable-looking path; writeCredentialFile relies on the empty result to say that no folder
// exists.
std::string configPath(const char* file) {
    std::string base = getenvOrEmpty("XDG_CONFIG_HOME");
    if (base.empty()) {
        std::string home = getenvOrEmpty("HOME");
        if (home.empty()) return "";
        base = home + "/.config";
    }
    return cleanPath(base + "/meshdeck/" + file);
}

}  // namespace

// A FIFO would block the poller in open or read, a device would never end.
Result<std::string> readSmallFile(const std::string& path, std::size_t maxBytes, links followed) {
    const int noFollow = followed == links::refuse ? O_NOFOLLOW : 0;
    // O_NONBLOCK lets the open of a FIFO return at once, so that the type check below can reject
    // it. That check uses the descriptor, not the path, so the file examined is the one read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | noFollow);
    // When links are followed, ELOOP means a chain that does not resolve, which the general
    // message covers.
    if (fd < 0 && noFollow && errno == ELOOP) return Error{path + " is a symbolic link"};
    if (fd < 0) return Error{"open " + path + ": " + std::strerror(errno)};
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Error{"stat " + path + ": " + std::strerror(errno)};
    if (!S_ISREG(st.st_mode)) return Error{path + " is not a regular file"};
    const Error tooLarge{path + " is larger than " + std::to_string(maxBytes / 1024) + " KiB"};
    if (static_cast<std::size_t>(st.st_size) > maxBytes) return tooLarge;
    std::string content;
    char buf[16384];
    // Reads to the end of the file instead of trusting st_size, which can be out of date by now.
    // The limit is checked after each chunk, so memory use stays within maxBytes plus one buffer.
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error{"read " + path + ": " + std::strerror(errno)};
        }
        if (n == 0) return content;
        content.append(buf, static_cast<std::size_t>(n));
        if (content.size() > maxBytes) return tooLarge;  // it grew since fstat
    }
}

namespace {

// Calls `onLine` for each line (without its line end) until it returns false.
// Returns the open or read error, if any; on an error about the file as a whole, no line
// has been handed on.
std::optional<Error> forEachLine(const std::string& path,
                                 const std::function<bool(std::string_view)>& onLine) {
    auto content = readSmallFile(path);
    if (!content) return content.error();
    // The lines handed to `onLine` are views into `content`, which dies on return, so a callback
    // must copy what it keeps. A last line without a newline is still delivered.
    std::string_view rest = *content;
    while (!rest.empty()) {
        auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == rest.npos ? std::string_view{} : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r' && nl != std::string_view::npos)
            line.remove_suffix(1);  // part of the line end
        if (line.size() > kMaxLine) return Error{"read " + path + ": line too long"};
        if (!onLine(line)) break;
    }
    return std::nullopt;
}

// Strips every quote of either kind from both ends without pairing them: "'ab" becomes ab, while
// a"b keeps its inner quote.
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
    // The first "=" splits, so K=a=b gives the value a=b. Blanks go before quotes do, so blanks
    // inside quotes survive. A "#" after the value is not a comment and stays part of it.
    return std::pair{trimSpace(line.substr(0, eq)), stripQuotes(trimSpace(line.substr(eq + 1)))};
}

}  // namespace

std::string cloudflareConfigPath() {
    return configPath("cloudflare.env");
}
std::string umamiConfigPath() {
    return configPath("umami.env");
}

Result<std::string> readTokenFromEnvFile(const std::string& path) {
    static constexpr std::string_view kKeys[] = {"token", "API_TOKEN", "CF_API_TOKEN",
                                                 "CLOUDFLARE_API_TOKEN"};
    std::string token;
    auto err = forEachLine(path, [&](std::string_view raw) {
        auto kv = parseLine(raw);
        // An empty value does not end the search, so a later key with a value can still supply the
        // token. The order in the file decides, not the order of kKeys.
        if (!kv || kv->second.empty()) return true;
        for (auto key : kKeys) {
            if (kv->first == key) {
                token = kv->second;
                return false;
            }
        }
        return true;
    });
    if (err) return *err;
    return token;
}

Result<std::map<std::string, std::string>> readEnvFileMap(const std::string& path) {
    std::map<std::string, std::string> values;
    auto err = forEachLine(path, [&](std::string_view raw) {
        if (auto kv = parseLine(raw)) values[std::string(kv->first)] = kv->second;
        return true;
    });
    if (err) return *err;
    return values;
}

Result<std::string> envFileContent(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string out;
    for (const auto& [key, value] : lines) {
        // Applies the same trimming as parseLine and compares lengths: a value that gets shorter
        // would not read back the same. The error names the key and leaves the credential out.
        const bool keptAsIs = !hasControlChar(value) && trimSpace(value).size() == value.size() &&
                              stripQuotes(value).size() == value.size();
        if (!keptAsIs)
            return Error{key + " cannot be written as it is (blanks or quotes at its ends)"};
        out += key + "=" + value + "\n";
    }
    return out;
}

std::optional<std::string> writeCredentialFile(
    const std::string& path, const std::vector<std::pair<std::string, std::string>>& lines,
    bool replace) {
    if (path.empty()) return "No configuration folder (HOME is not set)";
    struct stat st {};
    // lstat looks at the link itself, so even a dangling symbolic link counts as existing and
    // needs `replace`.
    if (!replace && ::lstat(path.c_str(), &st) == 0) return path + " exists: replace it?";
    auto content = envFileContent(lines);
    if (!content) return "Not written: " + content.error().text;
    auto written = writeFileAtomically(path, *content);
    if (!written) return "Not written: " + clipError(written.error().text);
    return std::nullopt;
}

std::string exposedFileWarning(const std::string& path) {
    struct stat st {};
    // Any permission bit for group or others triggers the warning: 0640 & 077 is 040, whereas 0600
    // gives 0. Because stat follows links, the target's mode is the one judged.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || (st.st_mode & 077) == 0) return "";
    return path + " can be read by other users: chmod 600 " + path;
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
            // A ".." cancels a preceding name but not another "..", so ../../a stays whole. At the
            // root it has nothing to remove and vanishes: /../a becomes /a, and /a/./b/../c/
            // becomes /a/c.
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
    // A relative path whose elements all cancel, such as a/.., names the current directory.
    if (out.empty()) return ".";
    return out;
}

}  // namespace meshdeck
