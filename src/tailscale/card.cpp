/*
 * Turns a node's reading into the tones and short texts of its card and header. The functions keep
 * no state: the caller passes in the reading, the time and the online count. The sub-line and the
 * key's own display share keyTone and keyText, so they agree on when an expiry matters.
 */
#include "tailscale/card.h"

#include <algorithm>

namespace meshdeck {

namespace {

healthTone statePair(const std::string& state) {
    if (state == "Running") return toneOK;
    if (state == "Starting" || state == "NeedsLogin" || state == "NeedsMachineAuth")
        return toneWarn;
    if (state == "Stopped" || state == "NoBinary" || state == "FetchError") return toneBad;
    return toneNeutral;
}

}  // namespace

healthTone tsStateColours(const statusSnapshot& s) {
    return statePair(s.BackendState);
}

// Differs from statePair on purpose-made cases: "Running" with a health warning is toneWarn here
// and toneOK there, and an unknown word such as "Stopping" is toneWarn here and toneNeutral there.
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

// The order decides: a missing tool hides the state, and a needed login hides the peer count.
// Without peers and without a hostname the line reads "0 online · 0 peers".
std::string tsSummary(const statusSnapshot& s, int online) {
    if (s.MissingCLI) return "CLI 未安装";
    if (s.BackendState == "NeedsLogin") return "需要登录";
    if (s.Peers.empty() && !s.Hostname.empty()) return "暂无 peers";
    return std::to_string(online) + " online · " + std::to_string(s.Peers.size()) + " peers";
}

std::string tsSub(const statusSnapshot& s, const Time& now) {
    if (s.Hostname.empty()) return "";
    // A zero `now`, the default, skips the expiry check, and the tailnet is shown instead.
    if (!now.isZero() && isIncident(keyTone(s.KeyExpiry, false, now)))
        return s.Hostname + " · " + keyText(s.KeyExpiry, false, now);
    if (s.Tailnet.empty()) return s.Hostname;
    return s.Hostname + " · " + s.Tailnet;
}

// `expired` wins over the date, even a zero one, which otherwise means no expiry.
healthTone keyTone(const Time& keyExpiry, bool expired, const Time& now) {
    if (expired) return toneBad;
    return keyExpiry.isZero() ? toneNeutral : expiryTone(keyExpiry, now);
}

std::string keyText(const Time& keyExpiry, bool expired, const Time& now) {
    if (expired) return "key expired";
    return keyExpiry.isZero() ? "" : "key " + expiresText(keyExpiry, now);
}

int onlinePeers(const statusSnapshot& s) {
    return static_cast<int>(
        std::count_if(s.Peers.begin(), s.Peers.end(), [](const peerInfo& p) { return p.Online; }));
}


}  // namespace meshdeck
