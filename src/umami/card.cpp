#include "umami/card.h"

namespace meshdeck {

bool umFailed(const umamiSnapshot& s) {
    return !s.Err.empty() && s.Today.Pageviews == 0;
}

healthTone umHealth(const umamiSnapshot& s) {
    if (s.MissingAuth) return toneWarn;
    if (umFailed(s)) return toneBad;
    if (s.FetchedAt.isZero()) return toneNeutral;  // nothing has been read yet
    return toneOK;
}

std::string umHealthWord(const umamiSnapshot& s) {
    return verdictWord(s.MissingAuth, umFailed(s));
}

std::string umHealthLabel(const umamiSnapshot& s) {
    return withHealthMark(umHealth(s), umHealthWord(s));
}

std::string umSummary(const umamiSnapshot& s) {
    if (s.MissingAuth) return "需要账号";
    if (umFailed(s)) return s.Err;
    return "Today " + std::to_string(s.Today.Pageviews) + " views · " + std::to_string(s.Active) +
           " active";
}

std::string umSub(const umamiSnapshot& s) {
    if (s.MissingAuth) return "~/.config/meshdeck/umami.env";
    return (s.WebsiteName.empty() ? std::string(kDefaultWebsiteName) : s.WebsiteName) + " · 7d " +
           std::to_string(s.Last7d.Pageviews);
}


}  // namespace meshdeck
