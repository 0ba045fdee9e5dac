#include "tailscale/record.h"

#include "platform/text.h"
#include "tailscale/card.h"
#include "tailscale/live.h"
#include "tailscale/local.h"
#include "tailscale/serve.h"

namespace meshdeck {

namespace {

// The backend states the exporter names; any other word counts as the last, "other".
const std::vector<std::string> kBackendStates{"Running",    "Starting",         "Stopped",
                                              "NeedsLogin", "NeedsMachineAuth", "NoState",
                                              "NoBinary",   "FetchError",       "other"};

statusSnapshot failed(const Time& at, std::string err) {
    return failedSnapshot(at, std::move(err));
}

// Why a node stands where it does, in the daemon's words: its first warning, else its
// state. The peers' count says nothing of why a node is stopped.
std::string stateReason(const statusSnapshot& s) {
    if (!s.Health.empty()) return s.Health.front();
    return s.BackendState.empty() ? "" : "backend state " + s.BackendState;
}

}  // namespace

verdict judgeTailscale(const statusSnapshot& s) {
    const Time at = now();
    std::vector<expiryItem> expiries;
    if (!s.KeyExpiry.isZero())
        expiries.push_back({Service::tailscale, expiryKind::nodeKey, s.Hostname, s.KeyExpiry});
    healthTone tone = tsHealth(s);
    std::string word = formatBackendState(s.BackendState);
    auto soon = dueSoon(expiries, at);  // the node's key within 14 days (its sub-line says so)
    if (soon) addExpiry(tone, word, *soon, at);
    const bool byExpiry = soon && word != formatBackendState(s.BackendState);
    const int online = onlinePeers(s);
    verdict v = cardVerdict(tone, std::move(word), tsSummary(s, online), tsSub(s, at), s.Err);
    if (s.MissingCLI) v.detail = std::string(kMissingCLIReport);
    if (byExpiry)
        v.reason = cardExpiryText(*soon, at);
    else if (s.Err.empty() && !stateReason(s).empty())
        v.reason = stateReason(s);
    v.expiries = std::move(expiries);
    v.live = s.Source == tailscaleSource::stream;
    v.gauges.push_back(stateSet("meshdeck_tailscale_backend_state",
                                "The node's backend state: 1 for the current one, 0 for the "
                                "others.",
                                "state", kBackendStates, s.BackendState));
    // Figures only from a reading that has them: not before the first, nor a failed one.
    if (s.FetchedAt.isZero() || s.MissingCLI || !s.Err.empty()) return v;
    const auto all = static_cast<std::int64_t>(s.Peers.size());
    v.figures = {{"peers_online", online}, {"peers", all}};
    v.gauges.push_back(
        {"meshdeck_tailscale_peers",
         "The tailnet's peers, online or not.",
         {{{{"online", "true"}}, double(online)}, {{{"online", "false"}}, double(all - online)}}});
    if (!s.Serving.empty()) v.gauges.push_back(serveGauge(s.Serving));
    return v;
}

serviceRecord<statusSnapshot> tailscaleRecord() {
    auto record = tailscaleRecord([] { return fetchStatusEither({}); });
    record.fetchAfter = [](const statusSnapshot& last) {
        statusSnapshot s = fetchStatusEither(last);
        // A press of "Refresh" while the stream is connected: the stream goes on, and the
        // status read beside it is as current as its reading.
        if (last.Source == tailscaleSource::stream && s.Source == tailscaleSource::socket &&
            s.Err.empty())
            s.Source = tailscaleSource::stream;
        return s;
    };
    record.stream = [](std::stop_token stop, const std::function<void(statusSnapshot)>& post) {
        watchTailscale(stop, post);
    };
    return record;
}

serviceRecord<statusSnapshot> tailscaleRecord(std::function<statusSnapshot()> fetch) {
    return {Service::tailscale, kTSPeriod, std::move(fetch), failed, judgeTailscale};
}

}  // namespace meshdeck
