#include "headless/calendar.h"

#include <cstdio>
#include <optional>

#include "headless/check.h"
#include "headless/usage.h"
#include "platform/text.h"
#include "tailscale/watch.h"

namespace meshdeck::headless {
namespace {

// A TEXT value: backslash, semicolon, comma and line breaks escaped; other controls blank,
// bidi controls left out.
std::string text(std::string_view s) {
    std::string out;
    for (char c : singleLineText(s)) {
        if (c == '\\' || c == ';' || c == ',') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
        }
    }
    return out;
}

// "20270105T000000Z"; none for a time outside 1970–9999, which no calendar could take.
std::optional<std::string> utcStamp(const Time& t) {
    const auto s = checkedRFC3339(Time{t.utc, 0, 0});  // 2027-01-05T00:00:00Z
    if (!s) return std::nullopt;
    return s->substr(0, 4) + s->substr(5, 2) + s->substr(8, 2) + "T" + s->substr(11, 2) +
           s->substr(14, 2) + s->substr(17, 2) + "Z";
}

// A content line folded at 75 octets (never inside a UTF-8 character), ending in CRLF.
std::string line(std::string_view content) {
    std::string out;
    std::size_t width = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const auto c = static_cast<unsigned char>(content[i]);
        // The lead byte tells the character's length; a stray continuation byte counts as 1, and
        // the next line shortens a character cut off by the end of the content.
        std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        len = std::min(len, content.size() - i);
        if (width + len > 75) {
            out += "\r\n ";
            // The space that opens a continuation counts towards its 75: 80 ASCII characters make
            // a line of 75 and one of 1 + 5.
            width = 1;
        }
        out.append(content.substr(i, len));
        width += len;
        i += len - 1;
    }
    return out + "\r\n";
}

// FNV-1a of the item's identity: stable across runs and renewals.
std::string uidOf(const expiryItem& item) {
    const std::string id = expiryIdentity(item);
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : id) h = (h ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return std::string(hex) + "@meshdeck";
}

}  // namespace

std::string formatCalendar(const std::vector<expiryItem>& items, const Time& now) {
    std::string out = line("BEGIN:VCALENDAR") + line("VERSION:2.0") +
                      line("PRODID:-//Meshdeck//Expiries//EN") + line("CALSCALE:GREGORIAN") +
                      line("METHOD:PUBLISH") + line("X-WR-CALNAME:Meshdeck expiries");
    const auto stamped = utcStamp(now);
    for (const expiryItem& item : items) {
        // An event without both times is one no reader accepts: left out.
        const auto start = utcStamp(item.at);
        if (!start || !stamped) continue;
        const std::string summary = text(expiryName(item) + " expires");
        out += line("BEGIN:VEVENT") + line("UID:" + uidOf(item)) + line("DTSTAMP:" + *stamped) +
               line("DTSTART:" + *start) + line("SUMMARY:" + summary) + line("BEGIN:VALARM") +
               line("ACTION:DISPLAY") + line("DESCRIPTION:" + summary) + line("TRIGGER:-P7D") +
               line("END:VALARM") + line("END:VEVENT");
    }
    return out + line("END:VCALENDAR");
}

int runCalendar(const std::vector<std::string>& args, monitors& services,
                const std::string& watchedPath) {
    auto options = parseCheckArgs(args);
    if (!options) {
        std::fprintf(stderr, "meshdeck: %s\n%s\n", options.errorText().c_str(),
                     usageOf("--calendar").c_str());
        return 2;
    }
    std::vector<expiryItem> items;
    for (const verdict& v : fetchAll(*options, services))
        items.insert(items.end(), v.expiries.begin(), v.expiries.end());
    // The watched peers' keys, as the window tells them; a file that cannot be read adds none.
    WatchList watched(watchedPath);
    if (!watchedPath.empty() && !watched.load()) {
        const auto peers = watchedKeyExpiries(*services.tailscale.snapshot(), watched);
        items.insert(items.end(), peers.begin(), peers.end());
    }
    const std::string out = formatCalendar(items, now());
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace meshdeck::headless
