/*
 * Turns the daemon's JSON serve configuration into a sorted list of served addresses without
 * duplicates, and derives display lines, Funnel notices and a gauge family from such lists.
 * Decoding fills raw structs that mirror the JSON; then the Funnel keys of the node and its
 * foreground sessions are gathered, and after that each layer is flattened into addresses. The
 * order matters, because a session's key can make one of the node's own addresses public. Hosts
 * and ports from Web keys, Funnel keys and TCP forwards pass through one splitter, so they can be
 * compared as plain strings.
 */
#include "tailscale/serve.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "platform/json.h"
#include "platform/text.h"
#include "tailscale/fetch.h"

namespace meshdeck {

namespace {

// The serve configuration as the daemon writes it: TCP keyed by port, Web and AllowFunnel
// by "host:port", Services by "svc:name"; a foreground session's layer is the same shape.
struct rawTCPHandler {
    bool HTTPS = false;
    bool HTTP = false;
    std::string TCPForward;
};

struct rawHTTPHandler {
    std::string Path, Proxy, Text, Redirect;
};

struct rawWebServer {
    json::Members<rawHTTPHandler> Handlers;
};

struct rawServiceConfig {
    json::Members<rawTCPHandler> TCP;
    json::Members<rawWebServer> Web;
};

struct rawServeLayer {
    json::Members<rawTCPHandler> TCP;
    json::Members<rawWebServer> Web;
    json::Members<rawServiceConfig> Services;
    json::Members<bool> AllowFunnel;
};

// Deriving from the layer lets one reader take both the node's own configuration and a session's.
// Sessions are plain layers, so they cannot nest further.
struct rawServeConfig : rawServeLayer {
    json::Members<rawServeLayer> Foreground;
};

bool decodeValue(json::Value v, rawTCPHandler& h, std::string& err) {
    return json::decodeObject(v, err,
                              {json::field("HTTPS", h.HTTPS), json::field("HTTP", h.HTTP),
                               json::field("TCPForward", h.TCPForward)});
}

bool decodeValue(json::Value v, rawHTTPHandler& h, std::string& err) {
    return json::decodeObject(v, err,
                              {json::field("Path", h.Path), json::field("Proxy", h.Proxy),
                               json::field("Text", h.Text), json::field("Redirect", h.Redirect)});
}

bool decodeValue(json::Value v, rawWebServer& w, std::string& err) {
    return json::decodeObject(v, err, {json::field("Handlers", w.Handlers)});
}

bool decodeValue(json::Value v, rawServiceConfig& s, std::string& err) {
    return json::decodeObject(v, err, {json::field("TCP", s.TCP), json::field("Web", s.Web)});
}

bool decodeValue(json::Value v, rawServeLayer& l, std::string& err) {
    return json::decodeObject(
        v, err,
        {json::field("TCP", l.TCP), json::field("Web", l.Web), json::field("Services", l.Services),
         json::field("AllowFunnel", l.AllowFunnel)});
}

// Lists the layer's four fields again, since it does not go through the layer's overload; a field
// added to rawServeLayer has to be added in both.
bool decodeValue(json::Value v, rawServeConfig& c, std::string& err) {
    return json::decodeObject(
        v, err,
        {json::field("TCP", c.TCP), json::field("Web", c.Web), json::field("Services", c.Services),
         json::field("AllowFunnel", c.AllowFunnel), json::field("Foreground", c.Foreground)});
}

// A text of the configuration as it is kept: cut, and without what would make it read
// backwards or break its line.
std::string outside(std::string_view s) {
    // Cut first, so the later steps handle a bounded text however long the daemon's was.
    std::string out = singleLineText(clipText(s, kMaxServedText));
    // The cast keeps bytes of UTF-8 text, negative where char is signed, from counting as below
    // 0x20 and being blanked.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

struct hostPort {
    std::string host;  // lowered, without a trailing dot
    std::string port;
};

// The last colon starts the port unless a "]" follows it, as then it lies inside a bracketed IPv6
// address. "[fd7a::1]:8443" gives "[fd7a::1]" and "8443"; "[fd7a::1]" or "desk" alone gets port
// 443.
hostPort splitHostPort(std::string_view key) {
    const auto colon = key.rfind(':');
    const bool hasPort = colon != key.npos && key.find(']', colon) == key.npos;
    const std::string host = trimDot(hasPort ? key.substr(0, colon) : key);
    return {toLower(outside(host)), hasPort ? outside(key.substr(colon + 1)) : "443"};
}

// "https://host" with ":port" unless it is the scheme's own.
std::string addressOf(std::string_view scheme, const hostPort& hp) {
    const bool ownPort =
        (scheme == "https" && hp.port == "443") || (scheme == "http" && hp.port == "80");
    return std::string(scheme) + "://" + hp.host + (ownPort ? "" : ":" + hp.port);
}

// The first filled field wins, in the order proxy, path, redirect, text. With none filled the
// result is empty, and servedLine then leaves out the arrow.
std::string targetOf(const rawHTTPHandler& h) {
    if (!h.Proxy.empty()) return outside(h.Proxy);
    if (!h.Path.empty()) return outside(h.Path);
    if (!h.Redirect.empty()) return "redirect " + outside(h.Redirect);
    if (!h.Text.empty()) return "text “" + clipChars(outside(h.Text), 40) + "”";
    return "";
}

// The public "host:port"s, normalised as the addresses are, of every layer's AllowFunnel
// (a foreground session's turns Funnel on for the node), and the host each port is public
// on, which names a TCP forward's host. Made once: a large configuration is not searched
// again for each of its handlers.
struct funnelKeys {
    std::set<std::pair<std::string, std::string>> open;  // host, port
    std::map<std::string, std::string> hostOnPort;

    void add(const json::Members<bool>& allow) {
        for (const auto& [key, on] : allow) {
            // A key set to false neither opens its port nor lends its host to a TCP forward.
            if (!on) continue;
            hostPort hp = splitHostPort(key);
            // The first host seen for a port stays, so the node's own keys, added before the
            // sessions', take precedence. This must run before the next line, which moves both
            // strings out of hp.
            hostOnPort.try_emplace(hp.port, hp.host);
            open.emplace(std::move(hp.host), std::move(hp.port));
        }
    }
    bool isOpen(const std::string& host, const std::string& port) const {
        return open.contains({host, port});
    }
};

// Reads one layer: the node's own, a foreground session's, or a service's (TCP and Web
// alone), the host of a TCP forward being `tcpHost(port)`.
template <class Layer, class TcpHost>
void readLayer(const Layer& layer, const funnelKeys& funnel, const TcpHost& tcpHost,
               std::vector<servedAddress>& out) {
    // Views and pointers into `layer`, which stays unchanged for the whole call, so nothing is
    // copied.
    std::map<std::string_view, const rawTCPHandler*> tcpOn;
    for (const auto& [port, tcp] : layer.TCP) tcpOn[port] = &tcp;
    std::set<std::string> webPorts;
    for (const auto& [key, web] : layer.Web) {
        const hostPort hp = splitHostPort(key);
        webPorts.insert(hp.port);
        const auto tcp = tcpOn.find(hp.port);
        const bool plain = tcp != tcpOn.end() && tcp->second->HTTP && !tcp->second->HTTPS;
        const bool open = funnel.isOpen(hp.host, hp.port);
        for (const auto& [mount, handler] : web.Handlers)
            out.push_back({addressOf(plain ? "http" : "https", hp), hp.host,
                           mount.empty() ? "/" : outside(mount), targetOf(handler), open});
    }
    for (const auto& [port, tcp] : layer.TCP) {
        // Entries without a forward belong to web handlers, and a port already listed through Web
        // is not listed a second time as TCP.
        if (tcp.TCPForward.empty() || webPorts.contains(port)) continue;
        // Joined and split again so that host and port get the same normalising as the Funnel
        // keys; otherwise isOpen could miss a match over letter case or a trailing dot.
        const hostPort hp = splitHostPort(tcpHost(port) + ":" + port);
        out.push_back({"tcp://" + hp.host + ":" + hp.port, hp.host, "",
                       "tcp://" + outside(tcp.TCPForward), funnel.isOpen(hp.host, hp.port)});
    }
}

}  // namespace

Result<std::vector<servedAddress>> decodeServeConfig(std::string_view body,
                                                     std::string_view selfDNSName) {
    // Checked before parsing, so an oversized body costs no decoding; exactly 1024 KiB still
    // passes.
    if (body.size() > kServeConfigBodyLimit)
        return Error{"the serve configuration is larger than " +
                     std::to_string(kServeConfigBodyLimit / 1024) + " KiB"};
    rawServeConfig config;
    if (auto err = json::decode(body, config)) return Error{"serve config: " + err->text};
    const std::string self = trimDot(selfDNSName);
    // Keeps the leading dot: "desk.tail9c3e.ts.net" gives ".tail9c3e.ts.net". A name without a dot
    // gives no suffix, and a service is then known by its bare name.
    const std::string suffix = self.find('.') == self.npos ? "" : self.substr(self.find('.'));

    // Has to be complete before the first readLayer, which fixes each address's Funnel flag as it
    // adds it.
    funnelKeys funnel;
    funnel.add(config.AllowFunnel);
    for (const auto& [session, layer] : config.Foreground) funnel.add(layer.AllowFunnel);
    // A TCP entry carries a port but no host, so the host comes from the Funnel key on that port,
    // or else is the node's own name.
    auto nodeHost = [&](const std::string& port) {
        const auto on = funnel.hostOnPort.find(port);
        return on == funnel.hostOnPort.end() ? self : on->second;
    };

    std::vector<servedAddress> out;
    auto readNode = [&](const rawServeLayer& layer) {
        readLayer(layer, funnel, nodeHost, out);
        for (const auto& [name, service] : layer.Services) {
            // A service is reached by its own name in the tailnet's domain ("svc:web" →
            // "web.tail9c3e.ts.net").
            const std::string_view bare = std::string_view(name).starts_with("svc:")
                                              ? std::string_view(name).substr(4)
                                              : name;
            const std::string host = std::string(bare) + suffix;
            auto serviceHost = [&](const std::string&) { return host; };
            readLayer(service, funnel, serviceHost, out);
        }
    };
    readNode(config);
    for (const auto& [session, layer] : config.Foreground) readNode(layer);
    // The order leaves out Host and Funnel because both follow from the address, so equal entries
    // still end up adjacent, as unique needs. The node and a session serving the same thing thus
    // give one entry.
    std::sort(out.begin(), out.end(), [](const servedAddress& a, const servedAddress& b) {
        return std::tie(a.Address, a.Path, a.Target) < std::tie(b.Address, b.Path, b.Target);
    });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::string servedLine(const servedAddress& a) {
    std::string line = a.Address;
    if (!a.Path.empty() && a.Path != "/") line += a.Path;
    if (!a.Target.empty()) line += " → " + a.Target;
    return line + (a.Funnel ? " · Funnel · public" : " · tailnet only");
}

// ServingRead can be carried over from an earlier reading, so it is not enough alone; the other
// tests turn away a reading that failed or came from the tool.
bool readsServing(const statusSnapshot& s) {
    return s.Source != tailscaleSource::tool && s.Err.empty() && !s.MissingCLI &&
           !s.FetchedAt.isZero() && s.ServingRead;
}

std::vector<notice> funnelNotices(const std::vector<servedAddress>& before,
                                  const std::vector<servedAddress>& after) {
    // Both sets view strings owned by `before` and `after`, which outlive them.
    std::set<std::string_view> wasPublic, told;
    for (const servedAddress& a : before)
        if (a.Funnel) wasPublic.insert(a.Address);
    std::vector<notice> out;
    for (const servedAddress& a : after) {
        // The insert comes last so that an address which is private or was already public does not
        // use up its host's one notice. A host public on 443 before and now also on 8443 is told
        // again, as the comparison is by address.
        if (!a.Funnel || wasPublic.contains(a.Address) || !told.insert(a.Host).second) continue;
        const std::string host = a.Host.empty() ? a.Address : a.Host;
        out.push_back({host + " is public through Funnel", servedLine(a), false});
    }
    return out;
}

gaugeFamily serveGauge(const std::vector<servedAddress>& serving) {
    gaugeFamily g{"meshdeck_tailscale_serve",
                  "1 for each address this node serves, by whether Funnel makes it public.",
                  {}};
    std::set<std::string_view> seen;  // an address's paths are one series
    // The first entry can speak for all paths of its address, since decoding sets Funnel by host
    // and port, not by path.
    for (const servedAddress& a : serving)
        if (seen.insert(a.Address).second)
            g.samples.push_back(
                {{{"address", a.Address}, {"funnel", a.Funnel ? "true" : "false"}}, 1});
    return g;
}

}  // namespace meshdeck
