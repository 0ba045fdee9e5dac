#include "cloudflare/card.h"

namespace meshdeck {

namespace {

bool cfFailed(const cfSnapshot& s) {
    return !s.Err.empty() && s.Zones.empty();
}

}  // namespace

healthTone cfHealth(const cfSnapshot& s) {
    if (s.MissingToken) return toneWarn;
    if (!s.Err.empty()) return s.Zones.empty() ? toneBad : toneOK;
    if (!s.Zones.empty() || !s.Accounts.empty()) return toneOK;
    return toneNeutral;
}

std::string cfHealthWord(const cfSnapshot& s) {
    return verdictWord(s.MissingToken, cfFailed(s));
}

std::string cfHealthLabel(const cfSnapshot& s) {
    return withHealthMark(cfHealth(s), cfHealthWord(s));
}

std::string cfSummary(const cfSnapshot& s) {
    if (s.MissingToken) return "需要 API Token";
    if (cfFailed(s)) return s.Err;
    int active = 0;
    for (const auto& z : s.Zones) active += (!z.Paused && z.Status == "active") ? 1 : 0;
    return std::to_string(active) + " domains active";
}

std::string cfSub(const cfSnapshot& s) {
    if (s.MissingToken) return "~/.config/meshdeck/cloudflare.env";
    if (s.WorkerCount > 0) return "Workers · " + std::to_string(s.WorkerCount);
    if (!s.Accounts.empty()) return s.Accounts.front().Name;
    return "";
}

serviceStatus statusOf(const cfSnapshot& s, const Time& now, const Time& since) {
    return cardStatus(cfHealth(s), cfHealthLabel(s), cfSummary(s), s.FetchedAt, kCFPeriod, now,
                      since);
}

}  // namespace meshdeck
