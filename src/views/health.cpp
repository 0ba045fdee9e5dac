#include "views/health.h"

namespace meshdeck {
namespace {

healthTone normalise(healthTone t) {
    return t == toneOK || t == toneWarn || t == toneBad ? t : toneNeutral;
}

bool umFailed(const umamiSnapshot& s) {
    return !s.Err.empty() && s.Today.Pageviews == 0;
}
bool cfFailed(const cfSnapshot& s) {
    return !s.Err.empty() && s.Zones.empty();
}

}  // namespace

healthTriple healthColors(healthTone tone) {
    switch (normalise(tone)) {
        case toneOK:
            return {ui::Color::hex(0xEFF6FF), kOKStrong, kOnStrong};
        case toneWarn:
            return {ui::Color::hex(0xFFFBEB), kWarnStrong, kOnStrong};
        case toneBad:
            return {ui::Color::hex(0xF1F5F9), kBadStrong, kOnStrong};
        default:
            return {ui::Color::hex(0xF1F5F9), kNeutralStrong, kOnNeutral};
    }
}

std::string healthMark(healthTone tone) {
    switch (normalise(tone)) {
        case toneOK:
            return "✓";
        case toneWarn:
            return "!";
        case toneBad:
            return "×";
        default:
            return "·";
    }
}

std::string withHealthMark(healthTone tone, std::string_view word) {
    return healthMark(tone) + " " + std::string(word);
}

// ---- Tailscale ----

healthTone tsHealth(const statusSnapshot& s) {
    const std::string& b = s.BackendState;
    if (b.empty()) return toneNeutral;
    if (b == "Running") return s.Health.empty() ? toneOK : toneWarn;
    if (b == "Stopped" || b == "NoBinary" || b == "FetchError") return toneBad;
    return toneWarn;
}

std::string formatBackendState(std::string_view state) {
    if (state.empty()) return "Unknown";
    if (state == "Running") return "Connected";
    if (state == "NoBinary") return "Not installed";
    if (state == "FetchError") return "Error";
    if (state == "NeedsLogin") return "Needs login";
    if (state == "NeedsMachineAuth") return "Needs machine auth";
    return std::string(state);  // "Stopped", "Starting", "Stopping" and unknown words
}

std::string tsHealthLabel(const statusSnapshot& s) {
    return withHealthMark(tsHealth(s), formatBackendState(s.BackendState));
}

std::string tsSummary(const statusSnapshot& s) {
    if (s.MissingCLI) return "CLI 未安装";
    if (s.BackendState == "NeedsLogin") return "需要登录";
    if (s.Peers.empty() && !s.Hostname.empty()) return "暂无 peers";
    int online = 0;
    for (const auto& p : s.Peers) online += p.Online ? 1 : 0;
    return std::to_string(online) + " online · " + std::to_string(s.Peers.size()) + " peers";
}

std::string tsSub(const statusSnapshot& s) {
    if (s.Hostname.empty()) return "";
    if (s.Tailnet.empty()) return s.Hostname;
    return s.Hostname + " · " + s.Tailnet;
}

// ---- Cloudflare ----

healthTone cfHealth(const cfSnapshot& s) {
    if (s.MissingToken) return toneWarn;
    if (!s.Err.empty()) return s.Zones.empty() ? toneBad : toneOK;
    if (!s.Zones.empty() || !s.Accounts.empty()) return toneOK;
    return toneNeutral;
}

std::string cfHealthWord(const cfSnapshot& s) {
    if (s.MissingToken) return "未配置";
    if (cfFailed(s)) return "Error";
    return "OK";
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

// ---- Umami ----

healthTone umHealth(const umamiSnapshot& s) {
    if (s.MissingAuth) return toneWarn;
    if (umFailed(s)) return toneBad;
    if (s.FetchedAt.isZero()) return toneNeutral;  // nothing has been read yet
    return toneOK;
}

std::string umHealthWord(const umamiSnapshot& s) {
    if (s.MissingAuth) return "未配置";
    if (umFailed(s)) return "Error";
    return "OK";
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
