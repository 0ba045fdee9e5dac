/*
 * Builds the text that describes a peer: peerMeta joins the address, OS and last-seen words, then
 * passes the same string to appendRouteWords, which adds to it in place.
 */
#include "tailscale/peers.h"

#include <vector>

namespace meshdeck {

std::string formatLastSeen(const Time& lastSeen, bool online, const Time& now) {
    using namespace std::chrono;
    if (online) return "online";
    // Tested before the age is taken, so an unset or implausibly old time never shows as a date.
    if (lastSeen.isZero() || static_cast<int>(calendarDate(lastSeen).year()) < 2000)
        return "offline";
    auto d = elapsed(lastSeen, now);
    if (d < 60s) return "just now";
    if (d < 60min) return std::to_string(duration_cast<minutes>(d).count()) + "m ago";
    // Hours run up to 47, so "1d ago" never appears; 71 hours then truncates to "2d ago".
    if (d < 48h) return std::to_string(duration_cast<hours>(d).count()) + "h ago";
    if (d < 336h) return std::to_string(duration_cast<hours>(d).count() / 24) + "d ago";
    return formatDate(calendarDate(inZone(lastSeen, shanghai())));
}

std::string formatLastSeen(const Time& lastSeen, bool online) {
    return formatLastSeen(lastSeen, online, now());
}

std::string shortIPv6(std::string_view addr) {
    if (addr.size() <= 22) return std::string(addr);
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // A "::" leaves an empty piece, which counts: "fd7a:115c:a1e0::1234:5678" splits into six and
    // becomes "fd7a:115c:…:5678".
    while (true) {
        auto colon = addr.find(':', start);
        pieces.push_back(addr.substr(start, colon == addr.npos ? addr.npos : colon - start));
        if (colon == addr.npos) break;
        start = colon + 1;
    }
    // With three pieces or fewer the ellipsis would stand for nothing.
    if (pieces.size() < 4) return std::string(addr);
    return std::string(pieces[0]) + ":" + std::string(pieces[1]) +
           ":…:" + std::string(pieces.back());
}

void appendRouteWords(const peerInfo& p, std::string_view sep, std::string& out) {
    if (!p.Relay.empty()) out.append(sep).append("via ").append(p.Relay);
    // A node in use as exit usually offers it too, so use is tested first.
    if (p.ExitNode)
        out.append(sep).append("exit node");
    else if (p.ExitNodeOpt)
        out.append(sep).append("offers exit");
}

std::string peerMeta(const peerInfo& p) {
    std::vector<std::string> parts;
    if (!p.IPv4.empty())
        parts.push_back(p.IPv4);
    else if (!p.IPv6.empty())
        parts.push_back(shortIPv6(p.IPv6));
    if (!p.OS.empty()) parts.push_back(p.OS);
    // Always added, so the route words never start the line with a separator.
    parts.push_back(formatLastSeen(p.LastSeen, p.Online));
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += " · ";
        out += parts[i];
    }
    appendRouteWords(p, " · ", out);
    return out;
}

}  // namespace meshdeck
