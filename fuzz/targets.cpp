#include "targets.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "cloudflare/client.h"
#include "config/envfile.h"
#include "platform/json.h"
#include "platform/text.h"
#include "tailscale/control.h"
#include "tailscale/decode.h"
#include "tailscale/fetch.h"
#include "tailscale/peers.h"
#include "tailscale/serve.h"
#include "umami/client.h"
#include "umami/config.h"

namespace meshdeck::fuzz {

namespace {

// A view and not a copy: it is valid only as long as the fuzzer's buffer.
std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// One member for each kind of field the decoder is tried with, so a single document can reach all
// the conversions.
struct Everything {
    std::string Text;
    bool Flag = false;
    std::int64_t Count = 0;
    double Ratio = 0;
    Time When;
    std::vector<std::string> List;
    json::Members<std::int64_t> Map;
    json::Raw Rest;
};

// Ties each key to its member. Rest keeps its value undecoded, for json() below to decode in a
// second pass.
bool decodeValue(json::Value v, Everything& e, std::string& err) {
    return json::decodeObject(
        v, err,
        {json::field("text", e.Text), json::field("flag", e.Flag), json::field("count", e.Count),
         json::field("ratio", e.Ratio), json::field("when", e.When), json::field("list", e.List),
         json::field("map", e.Map), json::field("rest", e.Rest)});
}

}  // namespace

int envFile(const std::uint8_t* data, std::size_t size) {
    // The readers take a path: hand them an in-memory file.
    int fd = memfd_create("envfile", MFD_CLOEXEC);
    // Failing to get a descriptor says nothing about the input, so it isn't reported as a finding.
    if (fd < 0) return 0;
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. On an
    // error the readers simply get the part already written.
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Opening this path gives a new file description that starts at offset 0, so no rewind is
    // needed after the writes. The descriptor must stay open until both readers are done, as the
    // path goes away with it.
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    auto token = readTokenFromEnvFile(path);
    auto map = readEnvFileMap(path);
    close(fd);
    return 0;
}

int status(const std::uint8_t* data, std::size_t size) {
    // The fast path reads what the tree decoder reads, wherever both read the document.
    std::string padded(bytes(data, size));
    // Makes room for the bytes simdjson may read past the end; the view below is told the capacity
    // so that it can check for them.
    padded.reserve(padded.size() + simdjson::SIMDJSON_PADDING);
    simdjson::ondemand::parser parser;
    auto fast = decodeStatusFast(
        simdjson::padded_string_view(padded.data(), padded.size(), padded.capacity()), parser);
    auto tree = decodeStatusTree(bytes(data, size));
    // Only two successful readings are compared: one decoder may refuse what the other accepts,
    // but where both accept, a difference stops the run.
    if (fast && tree && !(*fast == *tree)) __builtin_trap();
    auto s = parseStatusJSON(bytes(data, size));
    if (s) {
        for (const auto& p : s->Peers) (void)peerMeta(p);
        (void)shortIPv6(s->IPv6);
        // Read again after itself, every peer is taken from the first reading: the same.
        auto again = parseStatusDocument(padded, parser, *s);
        // Reusing the first reading must change nothing: the same text has to be accepted again,
        // with equal peers and equal digests.
        if (!again || again->Peers != s->Peers || again->PeerDigests != s->PeerDigests)
            __builtin_trap();
    }
    return 0;
}

int cloudflare(const std::uint8_t* data, std::size_t size) {
    std::string_view body = bytes(data, size);
    int code = size >= 2 ? 100 + (data[0] << 8 | data[1]) % 500 : 200;
    if (auto r = cfDecodeEnvelope(code, "200 OK", body)) (void)parseCFZones(r->Result);
    (void)parseCFZones(body);
    (void)parseCFPlatformStatus(body);
    (void)parseCFTokenInfo(body);
    // The registrar's rows are read one by one: whatever a row holds, every domain kept
    // has a name and a date a calendar can print.
    if (auto registrations = parseCFRegistrations(body)) {
        if (registrations->Skipped < 0) __builtin_trap();
        for (const auto& d : registrations->Domains)
            if (d.Name.empty() || !checkedRFC3339(d.ExpiresAt)) __builtin_trap();
    }
    int outOfRange = 0;
    if (auto expiry = parseCFCertificateExpiry(body, &outOfRange))
        if (!expiry->isZero() && !checkedRFC3339(*expiry)) __builtin_trap();
    return 0;
}

int umami(const std::uint8_t* data, std::size_t size) {
    // Every parser gets the same body, whatever answer it was meant for. The day and time zone for
    // the daily series are fixed, so an input behaves the same on each replay.
    std::string_view body = bytes(data, size);
    (void)parseUmamiStats(body);
    (void)parseUmamiMetrics(body);
    (void)parseUmamiActive(body);
    (void)parseUmamiWebsite(body);
    (void)parseUmamiComparedStats(body);
    (void)parseUmamiSitesPage(body);
    (void)parseUmamiDaily(body, date::year{2024} / 3 / 7, shanghai());
    (void)umamiErrMessage(body, "500");
    return 0;
}

int json(const std::uint8_t* data, std::size_t size) {
    std::string_view text = bytes(data, size);
    Everything e;
    if (!json::decode(text, e) && e.Rest.present()) {
        Everything inner;
        (void)json::decode(e.Rest, inner);
    }
    // A date printed is one that reads back as the same instant.
    if (auto t = parseRFC3339(text))
        if (auto printed = checkedRFC3339(*t))
            if (auto again = parseRFC3339(*printed); !again || !(*again == *t)) __builtin_trap();
    (void)equalFold(trimSpace(text), toLower(text));
    return 0;
}

int tailnet(const std::uint8_t* data, std::size_t size) {
    std::string_view text = bytes(data, size);
    // A value the tool printed reaches it again only as that value, after "--".
    const auto afterEnd = [](const std::optional<tsAction>& a) {
        if (!a) return;
        const auto end = std::find(a->args.begin(), a->args.end(), "--");
        if (end == a->args.end() || a->args.end() - end != 2 || end[1].empty() || end[1][0] == '-')
            __builtin_trap();
    };
    for (const tsProfile& p : parseProfiles(text)) afterEnd(switchAccount(p));
    peerInfo peer;
    peer.IPv4 = std::string(text.substr(0, text.find('\n')));
    afterEnd(pingPeer(peer, "n1"));
    const tsPing ping = parsePing(text);
    if (ping.ms < 0 || ping.ms > 3'600'000 || (ping.path == tsPing::Path::none && ping.ms != 0))
        __builtin_trap();
    (void)pingText(ping);
    (void)parseSuggestion(text);
    (void)parseAllowLAN(text);
    return 0;
}

int serve(const std::uint8_t* data, std::size_t size) {
    // Whatever it holds, every address read is one a line, a notice and a series can show:
    // a kept size, on one line, in a stable order.
    auto served = decodeServeConfig(bytes(data, size), "desk.tail9c3e.ts.net.");
    if (!served) return 0;
    for (std::size_t i = 0; i < served->size(); ++i) {
        const servedAddress& a = (*served)[i];
        if (a.Target.size() > kMaxServedText + 16 || hasBidiControl(servedLine(a)) ||
            servedLine(a).find('\n') != std::string::npos)
            __builtin_trap();
        if (i > 0 && !((*served)[i - 1].Address <= a.Address)) __builtin_trap();
    }
    (void)funnelNotices({}, *served);
    (void)serveGauge(*served);
    return 0;
}

}  // namespace meshdeck::fuzz
