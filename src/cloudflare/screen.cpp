/*
 * Draws the Cloudflare screen from one reading and reports what the user pressed. cloudflareScreen
 * chooses the view: an open tunnel found in the reading, else the set-up form, the missing token,
 * the failure, or the account with its zones and tunnels. Several line-building functions return
 * an empty string when there is nothing to say, and their callers then draw no line. List rows are
 * built by callbacks during layout, so these hold the shared snapshot and their own copies of the
 * theme and time.
 */
#include "cloudflare/screen.h"

#include <algorithm>
#include <memory>

#include "cloudflare/card.h"
#include "cloudflare/fetch.h"
#include "verdict/expiry.h"
#include "views/pieces.h"

namespace meshdeck {

namespace {

// What the screen reads, and the permission each part needs.
constexpr const char* kTokenPermissions[] = {
    "Account → Account Settings → Read (the account, and anything at all)",
    "Zone → Zone → Read (the zone list)",
    "User → User Details → Read (the e-mail address)",
    "Account → Workers Scripts → Read (Workers · N)",
    "Account → Cloudflare Tunnel → Read (the tunnels)",
    "Zone → DNS → Read (the records that route to the tunnels)",
};

// Words are matched exactly, and one not listed falls through to the bad tone, so a status this
// code does not know stands out instead of passing for a healthy one.
healthTone zoneTone(const std::string& word) {
    if (word == "active") return toneOK;
    if (word == "pending" || word == "initializing") return toneWarn;
    if (word == "unknown") return toneNeutral;
    return toneBad;  // "paused", "moved" and any other word
}

}  // namespace

void zoneBadge(ui::Ctx& c, const cfZone& z) {
    std::string word = formatZoneStatus(z);
    badge(c, toneBadgeLook(zoneTone(word), word));
}

// The separator goes in only between parts that are present, and the type "full" is left out as
// the ordinary case. With showAccount false, plan "Free" and type "partial" give "Free · partial";
// with type "full" only "Free" is left.
std::string zoneMetaLine(bool showAccount, const cfZone& z) {
    std::string out;
    auto add = [&](const std::string& part) {
        if (!out.empty()) out += " · ";
        out += part;
    };
    if (!z.Plan.empty()) add(z.Plan);
    if (showAccount && !z.Account.empty()) add(z.Account);
    if (!z.Type.empty() && z.Type != "full") add(z.Type);
    return out;
}

// A rate limit replaces the whole line, since the usual intervals do not describe the next try.
// Otherwise each half appears only when its interval is above zero: 90 s over 3 pages with no
// tunnel interval gives "zones every 90 s for 3 pages", and two zero intervals give an empty line.
std::string zonePacingLine(const cfSnapshot& s) {
    if (!s.RateLimitedUntil.isZero()) {
        return "rate limited · next try " + displayClock(s.RateLimitedUntil, false);
    }
    std::string line;
    if (s.ZoneEvery.count() > 0)
        line = "zones every " + std::to_string(s.ZoneEvery.count()) + " s for " +
               std::to_string(s.ZonePages) + " pages";
    if (s.TunnelEvery.count() > 0)  // said as the zones are: each tunnel is read this often
        line += (line.empty() ? "" : " · ") + std::string("tunnels every ") +
                std::to_string(s.TunnelEvery.count()) + " s for " +
                std::to_string(s.Tunnels.size()) + " tunnels";
    return line;
}

// The status page's own description wins over the fixed wordings. An indicator outside the four is
// shown as it came, so a new word still reaches the user, and two empty inputs give an empty
// string.
std::string formatCFPlatform(std::string_view indicator, std::string_view description) {
    if (!description.empty()) return std::string(description);
    if (indicator == "none") return "All systems operational";
    if (indicator == "minor") return "Minor service issues";
    if (indicator == "major") return "Major service issues";
    if (indicator == "critical") return "Critical service issues";
    return std::string(indicator);
}

void tunnelBadge(ui::Ctx& c, const cfTunnel& t) {
    badge(c, toneBadgeLook(cfTunnelTone(t), t.Status.empty() ? "unknown" : t.Status));
}

// Compares each named account with the first named one, so a single difference settles it. Zones
// without an account name are skipped: "", "A", "A" gives false, while "A", "", "B" gives true.
// The pointer refers into the vector, which does not change during the loop.
bool cfMultiAccount(const std::vector<cfZone>& zones) {
    const std::string* first = nullptr;
    for (const auto& z : zones) {
        if (z.Account.empty()) continue;
        if (!first)
            first = &z.Account;
        else if (*first != z.Account)
            return true;
    }
    return false;
}

namespace {

// What the filter looks through: the row's words (the name, the status, the plan, the
// account and the type) and the name servers.
std::string zoneHaystack(const cfZone& z) {
    // The line breaks keep the end of one part from running into the start of the next, so the
    // name "shop.org" followed by the status "active" does not contain "orgactive".
    std::string hay =
        z.Name + "\n" + formatZoneStatus(z) + "\n" + z.Plan + "\n" + z.Account + "\n" + z.Type;
    for (const auto& ns : z.NameServers) hay += "\n" + ns;
    return hay;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += (out.empty() ? "" : "\n") + l;
    return out;
}

// An item is added only when there is something to copy, so a zone without a name or name servers
// gets an empty menu.
std::vector<ui::MenuItem> zoneMenu(const cfZone& z) {
    std::vector<ui::MenuItem> items;
    if (!z.Name.empty()) items.push_back({"Copy name", z.Name, {}});
    if (!z.NameServers.empty())
        items.push_back({"Copy name servers", joinLines(z.NameServers), {}});
    return items;
}

// The zone's registration with Cloudflare, if it has one.
const cfRegistration* registrationOf(const cfSnapshot& s, const std::string& zone) {
    // The registration is matched by exact name, unlike the certificate, which is matched by zone
    // id. The pointer refers into the snapshot and is valid only as long as that is.
    for (const cfRegistration& r : s.Registrations)
        if (r.Name == zone) return &r;
    return nullptr;
}

// The zone's certificates' first expiry, once read (the list is in zone id order).
const cfCertificate* certificateOf(const cfSnapshot& s, const std::string& zoneID) {
    // The binary search relies on the order by ZoneID; an unsorted list could miss entries that
    // are there. lower_bound stops at the first id not less than the one sought, so the equality
    // test below is needed: looking for "b" among "a" and "c" lands on "c" and must give null.
    auto it = std::lower_bound(
        s.Certificates.begin(), s.Certificates.end(), zoneID,
        [](const cfCertificate& c, const std::string& id) { return c.ZoneID < id; });
    return it != s.Certificates.end() && it->ZoneID == zoneID ? &*it : nullptr;
}

// "registration expires in 20 d · auto-renew"; nothing beyond 30 days.
std::string registrationLine(const cfRegistration& r, const Time& at) {
    if (!dueWithin(r.ExpiresAt, at, kExpiryHorizon)) return "";
    const std::string line = "registration " + expiresText(r.ExpiresAt, at);
    return r.AutoRenew ? line + " · auto-renew" : line;
}

// Muted while far, amber within 14 days, red once passed.
ui::Color expiryColor(const ui::Theme& t, const Time& due, const Time& at) {
    return toneTextColor(t, expiryTone(due, at), t.muted);
}

// Lists the zones whose indexes `shown` holds, or all of them when it is null. The indexes count
// into the Zones of this same snapshot, so the two must be passed as a pair.
void zonesList(ui::Ctx& c, const ui::Theme& t, const std::shared_ptr<const cfSnapshot>& rows,
               std::shared_ptr<const std::vector<int>> shown, ui::ListState& zoneList,
               const ListFilter* filter) {
    // The row builder and row keys run while the list is laid out: they hold the snapshot
    // and the filter's rows too.
    const bool showAccount = cfMultiAccount(rows->Zones);
    // Turns a row number into a zone. With shown holding 2 and 5, row 1 is Zones[5]; without it,
    // row 1 is Zones[1]. The pointers are captured by value, so the returned reference stays good
    // while this lambda or a copy of it lives.
    auto zoneAt = [rows, shown](int i) -> const cfZone& {
        return rows
            ->Zones[static_cast<std::size_t>(shown ? (*shown)[static_cast<std::size_t>(i)] : i)];
    };
    const int count = static_cast<int>(shown ? shown->size() : rows->Zones.size());
    // The id identifies a row across readings and filtering, where its position may change; the
    // name stands in when the id is empty. The list's row key and the element's key both come from
    // here, so they agree.
    auto keyOf = [](const cfZone& z) { return z.ID.empty() ? z.Name : z.ID; };
    zoneList.setFocusableRows(true);
    zoneList.setRowKey([zoneAt, count, keyOf](int i) -> ui::RowKey {
        // A row number outside the list gets the number itself as its key, because zoneAt would
        // index past the end.
        if (i < 0 || i >= count) return std::int64_t{i};
        return keyOf(zoneAt(i));
    });
    const ui::Color muted = t.muted;
    // Copied, as the row builder should not depend on the caller's theme reference. The time is
    // likewise taken once, so all rows measure their expiry from the same moment.
    const ui::Theme theme = t;
    const Time at = c.now();
    c.key("zones");
    c.list(
        zoneList, count,
        [rows, zoneAt, showAccount, keyOf, muted, theme, at](ui::Ctx& c, int i) {
            const cfZone& z = zoneAt(i);
            c.key(keyOf(z));
            // These callbacks keep zoneAt and the row number, not the reference z, so the snapshot
            // stays alive for as long as they do.
            c.copyText([zoneAt, i] { return zoneAt(i).Name; });
            c.contextMenu([zoneAt, i] { return zoneMenu(zoneAt(i)); });
            c.column({.fillWidth = true, .gap = 2, .padding = 8}, [&] {
                c.row({.gap = 8, .align = ui::Align::Center}, [&] {
                    c.text(z.Name, ui::styled(theme.subheading, {.grow = 1}));
                    zoneBadge(c, z);
                });
                if (std::string meta = zoneMetaLine(showAccount, z); !meta.empty())
                    c.text(meta, ui::styled(theme.caption, {.color = muted, .pieces = true}));
                if (std::string ns = zoneNSSummary(z); !ns.empty())
                    c.text(ns, ui::styled(theme.caption, {.color = muted, .pieces = true}));
                // The certificate line uses the narrower kExpiryWarning test, while
                // registrationLine below tests against kExpiryHorizon. A zone whose certificate
                // has not been read simply has no line.
                if (const cfCertificate* cert = certificateOf(*rows, z.ID);
                    cert && dueWithin(cert->ExpiresOn, at, kExpiryWarning))
                    c.text("certificate " + expiresText(cert->ExpiresOn, at),
                           ui::styled(theme.caption,
                                      {.color = expiryColor(theme, cert->ExpiresOn, at)}));
                if (const cfRegistration* r = registrationOf(*rows, z.Name))
                    if (std::string due = registrationLine(*r, at); !due.empty())
                        c.text(due, ui::styled(theme.caption,
                                               {.color = expiryColor(theme, r->ExpiresAt, at)}));
            });
        },
        [&] {
            // An account with no zones and a filter that matches none are told apart, so that a
            // typed filter is not mistaken for an empty account.
            if (rows->Zones.empty())
                emptyState(c, t, "暂无 domains", "");
            else if (filter)
                filter->noMatchBlock(c, t, shown.get(), rows->Zones.size(), "zones");
        },
        {.grow = 1});
}

// What the filter looks through for a tunnel: its name, status and the hostnames it serves.
std::string tunnelHaystack(const cfSnapshot& s, const cfTunnel& t) {
    // The id is searched too, although the row does not show it, so a pasted id finds its tunnel.
    std::string hay = t.Name + "\n" + t.Status + "\n" + t.ID;
    for (const std::string& h : tunnelHostnames(s, t)) hay += "\n" + h;
    return hay;
}

std::vector<ui::MenuItem> tunnelMenu(const cfTunnel& t, bool watched,
                                     const std::function<void(const cfTunnel&)>& toggle) {
    std::vector<ui::MenuItem> items;
    // Watching goes by id, so a tunnel without one gets no such item, nor does a screen given no
    // toggle. The callback holds its own copy of the tunnel and the function, and so does not
    // depend on the row that made it.
    if (toggle && !t.ID.empty())
        items.push_back({watched ? "Stop watching" : "Watch", "", [toggle, t] { toggle(t); }});
    if (!t.Name.empty()) items.push_back({"Copy name", t.Name, {}});
    if (!t.ID.empty()) items.push_back({"Copy ID", t.ID, {}});
    return items;
}

// A few tunnels are listed whole under the zones; more share the room with the zones' list,
// each scrolling its own rows.
constexpr int kTunnelsListedWhole = 8;

// Draws the heading with its count and then the rows. extras.tunnels is dereferenced without a
// test, so the caller must check it first, as cloudflareScreen does; the filter, by contrast, may
// be null.
void tunnelsSection(ui::Ctx& c, const ui::Theme& t, const std::shared_ptr<const cfSnapshot>& rows,
                    const ZoneScreen& extras) {
    const cfSnapshot& snap = *rows;
    ListFilter* filter = extras.tunnelFilter;
    auto shown = filter ? filter->rows(rows, static_cast<int>(snap.Tunnels.size()),
                                       [&](int i) {
                                           return tunnelHaystack(
                                               snap, snap.Tunnels[static_cast<std::size_t>(i)]);
                                       })
                        : nullptr;
    c.row({.gap = 8, .align = ui::Align::Center, .wrap = true}, [&] {
        c.text("Tunnels · " + std::to_string(snap.Tunnels.size()), ui::styled(t.subheading));
        // shown can be set only through the filter, so the filter is not null here.
        if (shown)
            c.text(filter->countText(shown->size(), snap.Tunnels.size()),
                   ui::styled(t.detail, {.color = t.muted}));
    });
    auto tunnelAt = [rows, shown](int i) -> const cfTunnel& {
        return rows
            ->Tunnels[static_cast<std::size_t>(shown ? (*shown)[static_cast<std::size_t>(i)] : i)];
    };
    // Counts the rows left after filtering, and that number also decides the height below: 20
    // tunnels narrowed to 3 are listed whole, while 9 shown rows make the list grow and scroll.
    const int count = static_cast<int>(shown ? shown->size() : snap.Tunnels.size());
    ui::ListState& list = *extras.tunnels;
    list.setFocusableRows(true);
    // Same guard as for the zones: a number outside the rows is its own key, and the count
    // captured here belongs to the same `shown` that tunnelAt reads.
    list.setRowKey([tunnelAt, count](int i) -> ui::RowKey {
        if (i < 0 || i >= count) return std::int64_t{i};
        return tunnelAt(i).ID;
    });
    const ui::Theme theme = t;
    const Time at = c.now();
    c.key("tunnels");
    c.list(
        list, count,
        [rows, tunnelAt, theme, at, open = extras.showTunnel, watched = extras.watched,
         toggle = extras.toggleWatch](ui::Ctx& c, int i) {
            const cfTunnel& tun = tunnelAt(i);
            c.key(tun.ID);
            c.copyText([tunnelAt, i] { return tunnelAt(i).Name; });
            c.contextMenu([tunnelAt, i, watched, toggle] {
                const cfTunnel& x = tunnelAt(i);
                // Calling an empty std::function throws, so `watched` is tested before it is
                // asked. The question is put when this callback runs, not when the row is built,
                // so the label follows the watch state at that time.
                return tunnelMenu(x, watched && watched(x.ID), toggle);
            });
            const ui::Ref row =
                c.column({.fillWidth = true, .gap = 2, .padding = 8, .pointer = true}, [&] {
                    c.row({.gap = 8, .align = ui::Align::Center, .wrap = true}, [&] {
                        c.text(tun.Name, ui::styled(theme.subheading, {.grow = 1}));
                        tunnelBadge(c, tun);
                    });
                    if (std::string line = tunnelConnectionsLine(tun); !line.empty())
                        c.text(line,
                               ui::styled(theme.caption, {.color = theme.muted, .pieces = true}));
                    if (std::string hosts = tunnelHostsLine(tunnelHostnames(*rows, tun));
                        !hosts.empty())
                        c.text(hosts, ui::styled(theme.caption, {.color = theme.muted}));
                    if (std::string down = tunnelDownSince(tun, at); !down.empty())
                        c.text(down, ui::styled(theme.caption,
                                                {.color = toneTextColor(theme, cfTunnelTone(tun),
                                                                        theme.muted)}));
                });
            // The click is tested on the finished row's Ref, hence after the column. Passing the
            // id only changes the screen's state; cloudflareScreen opens the tunnel when it is
            // next built with that id.
            if (c.clicked(row) && open) open(tun.ID);
        },
        [&] {
            if (snap.Tunnels.empty() && !snap.TunnelsNote.empty())
                c.text(snap.TunnelsNote, ui::styled(t.mutedCaption));  // not read: not "none"
            else if (snap.Tunnels.empty())
                emptyState(c, t, "No tunnels in this account", "");
            else if (filter)
                filter->noMatchBlock(c, t, shown.get(), snap.Tunnels.size(), "tunnels");
        },
        count > kTunnelsListedWhole ? ui::Style{.grow = 1} : ui::Style{});
}

// "connector 1b2c3d4e · 2025.10.1 · linux_amd64 · running since 14:05"
std::string connectorLine(const cfConnector& k) {
    // substr shortens a long id to its first eight characters and returns a shorter or empty one
    // unchanged, so no length test is needed.
    std::string line = "connector " + k.ID.substr(0, 8);
    if (!k.Version.empty()) line += " · " + k.Version;
    if (!k.Arch.empty()) line += " · " + k.Arch;
    if (!k.RunAt.isZero()) line += " · running since " + displayClock(k.RunAt, false);
    return line;
}

// "fra08 · opened 14:05 · from 203.0.113.5 · pending reconnect"
std::string connectionLine(const cfTunnelConnection& conn) {
    std::string line = conn.ColoName.empty() ? "—" : conn.ColoName;
    if (!conn.OpenedAt.isZero()) line += " · opened " + displayClock(conn.OpenedAt, false);
    if (!conn.OriginIP.empty()) line += " · from " + conn.OriginIP;
    if (conn.IsPendingReconnect) line += " · pending reconnect";
    return line;
}

// "shop.example.org/api → http://10.0.0.5:8080"; the catch-all "everything else → …".
std::string ingressLine(const cfIngressRule& rule) {
    // Only a rule with neither hostname nor path is the catch-all. A path alone stands for any
    // host: path "/api" gives "* /api", and with the hostname "shop.example.org" it gives
    // "shop.example.org /api".
    const std::string where = rule.Hostname.empty() && rule.Path.empty()
                                  ? "everything else"
                                  : (rule.Hostname.empty() ? "*" : rule.Hostname) +
                                        (rule.Path.empty() ? "" : " " + rule.Path);
    return where + " → " + rule.Service;
}

// One tunnel as its own screen: its connectors and their connections, its ingress rules in
// order, and the DNS records that point at it. Services are shown as given, never opened.
ScreenAction tunnelScreen(ui::Ctx& c, const ui::Theme& t, const cfSnapshot& snap,
                          const cfTunnel& tun, const verdict& judged, const Time& since,
                          const ZoneScreen& extras) {
    // Set by the refresh button inside the body below, which holds it by reference; screenFrame
    // has to run the body before returning for the press to be reported.
    ScreenAction action = ScreenAction::none;
    auto footer = [&] { freshnessRow(c, t, judged, since, extras.note); };
    screenFrame(c, 12, footer, [&] {
        c.key("back");
        // The empty id stands for the account's screen, so the same callback that opens a tunnel
        // also closes it.
        if (c.button("‹ Cloudflare") && extras.showTunnel) extras.showTunnel("");
        c.row({.gap = 10, .align = ui::Align::Center, .wrap = true}, [&] {
            c.text(tun.Name, ui::styled(t.title, {.grow = 1}));
            tunnelBadge(c, tun);
            if (refreshButton(c, "cf-refresh")) action = ScreenAction::refresh;
        });
        historySection(c, t, extras.tunnelHistory);
        c.text(tun.ConfigSrc == "cloudflare" ? "remotely managed" : "locally managed",
               ui::styled(t.body, {.color = t.muted}));
        if (std::string down = tunnelDownSince(tun, c.now()); !down.empty())
            c.text(down,
                   ui::styled(t.detail, {.color = toneTextColor(t, cfTunnelTone(tun), t.muted)}));
        if (std::string line = tunnelConnectionsLine(tun); !line.empty())
            c.text(line, ui::styled(t.detail, {.pieces = true}));

        c.text("Connectors · " + std::to_string(tun.Connectors.size()), ui::styled(t.subheading));
        if (tun.Connectors.empty()) c.text("No connectors", ui::styled(t.mutedCaption));
        for (const cfConnector& k : tun.Connectors) {
            // Keyed by connector id and not by position, so a connector keeps its identity when
            // others come or go.
            c.key("connector-" + k.ID);
            c.column({.fillWidth = true, .gap = 2}, [&] {
                c.text(connectorLine(k), ui::styled(t.detail, {.pieces = true}));
                for (const cfTunnelConnection& conn : k.Connections)
                    c.text(connectionLine(conn),
                           ui::styled(t.caption,
                                      {.color = conn.IsPendingReconnect ? t.warning : t.muted,
                                       .pieces = true}));
            });
        }

        c.text("Ingress rules", ui::styled(t.subheading));
        // Tells apart the reasons for having no rules to show: a locally managed tunnel keeps them
        // on its host, and a remotely managed one may not have been read yet. Once they are read,
        // neither note appears and the loop below lists them in the order given, which matters as
        // the first matching rule applies.
        if (tun.ConfigSrc != "cloudflare")
            c.text("rules kept on the connector's host", ui::styled(t.mutedCaption));
        else if (!tun.RulesRead)
            c.text("rules not read yet", ui::styled(t.mutedCaption));
        for (const cfIngressRule& rule : tun.Ingress)
            c.text(ingressLine(rule), ui::styled(t.caption, {.pieces = true}));

        // The matching records are gathered first because the heading needs their number before
        // the rows are drawn. The pointers refer into snap, which outlives this body.
        std::vector<const cfDnsRecord*> records;
        for (const cfDnsRecord& r : snap.DnsRecords)
            if (r.TunnelID == tun.ID) records.push_back(&r);
        c.text("DNS records · " + std::to_string(records.size()), ui::styled(t.subheading));
        if (records.empty()) c.text("No DNS records point at it", ui::styled(t.mutedCaption));
        for (const cfDnsRecord* r : records)
            c.text(
                r->Name + " · " + r->Type + " · " + r->Content + (r->Proxied ? " · proxied" : ""),
                ui::styled(t.caption, {.pieces = true}));
    });
    return action;
}

}  // namespace

std::string cfTokenSourceLine(std::string_view source) {
    return sourceLine("token", source);
}

// Builds one view per call and returns the action pressed in it; a set-up action travels
// separately through extras.setupAction. `shared` must not be null, as it is dereferenced at once.
ScreenAction cloudflareScreen(ui::Ctx& c, const ui::Theme& t,
                              const std::shared_ptr<const cfSnapshot>& shared,
                              const verdict& judged, ui::ListState& zones, const Time& since,
                              const ZoneScreen& extras) {
    const cfSnapshot& snap = *shared;
    // A failed reading skips the tunnel's screen so that the error is shown. A tunnel missing from
    // the reading also falls through to the account's view; its id is not cleared here, so its
    // screen returns if a later reading has it again.
    if (!extras.openTunnel.empty() && !cfFailed(snap)) {
        auto tun = std::find_if(snap.Tunnels.begin(), snap.Tunnels.end(),
                                [&](const cfTunnel& x) { return x.ID == extras.openTunnel; });
        if (tun != snap.Tunnels.end()) return tunnelScreen(c, t, snap, *tun, judged, since, extras);
    }
    ScreenAction action = ScreenAction::none;
    ListFilter* filter = extras.filter;
    auto footer = [&] { freshnessRow(c, t, judged, since, extras.note); };
    screenFrame(c, 12, footer, [&] {
        action = detailHeader(c, "Cloudflare", judged, "cf-refresh");
        historySection(c, t, extras.history);
        cfSetupForm* setup = extras.setup;
        // The open form comes before the tests on the reading, so a new reading, good or failed,
        // does not take the form away while the user types. setupAction is written only here and
        // otherwise keeps the caller's value.
        if (setup && setup->open) {
            const SetupAction asked = cloudflareSetupForm(c, t, *setup, extras.saved);
            if (extras.setupAction) *extras.setupAction = asked;
            c.box({.grow = 1});
        } else if (snap.MissingToken) {
            // Tested before the failure branch, so a token that was never set up is met with
            // instructions and not with an error text.
            c.text("未配置 API Token", ui::styled(t.heading));
            c.text("写到 ~/.config/meshdeck/cloudflare.env",
                   ui::styled(t.detail, {.color = t.muted}));
            c.key("cf-setup");
            if (setup && c.button("Set up")) setup->show();
        } else if (cfFailed(snap)) {
            c.text(snap.Err, ui::styled(t.detail, {.color = t.danger}));
            if (snap.TokenRefused) {
                c.text("The token needs these permissions:",
                       ui::styled(t.detail, {.color = t.muted}));
                for (const char* permission : kTokenPermissions)
                    c.text(permission, ui::styled(t.mutedCaption));
            }
            // Never a dead end: "Refresh" stands in the header; the token the cause, set it up.
            if (setup && snap.TokenRefused) {
                // Same key as the button in the missing-token branch; the two branches exclude
                // each other, so the key is used once per build.
                c.key("cf-setup");
                if (c.button("Set up")) setup->show();
            }
        } else {
            // Gives the indexes of the matching zones, or null without a filter; the count text
            // and zonesList both use this one result, so they agree.
            auto shown = filter ? filter->rows(shared, static_cast<int>(snap.Zones.size()),
                                               [&](int i) { return zoneHaystack(snap.Zones[i]); })
                                : nullptr;
            // The address is preferred, then the first account's name, then a dash; front() is
            // reached only when the list is not empty.
            std::string identity = !snap.UserEmail.empty()  ? snap.UserEmail
                                   : !snap.Accounts.empty() ? snap.Accounts.front().Name
                                                            : "—";
            c.text(identity, ui::styled(t.body, {.color = t.muted}));
            if (!snap.TokenExpiresOn.isZero()) {
                const Time at = c.now();
                c.text("token " + expiresText(snap.TokenExpiresOn, at),
                       ui::styled(t.caption, {.color = expiryColor(t, snap.TokenExpiresOn, at)}));
            }
            if (std::string from = cfTokenSourceLine(snap.TokenSource); !from.empty())
                c.text(from, ui::styled(t.mutedCaption));
            for (const std::string* note : {&snap.CertificatesNote, &snap.RegistrarNote,
                                            &snap.DatesNote, &snap.TunnelsNote, &snap.DnsNote})
                if (!note->empty()) c.text(*note, ui::styled(t.mutedCaption));
            c.row({.gap = 8, .align = ui::Align::Center, .wrap = true}, [&] {
                c.text("Domains · " + std::to_string(snap.Zones.size()), ui::styled(t.subheading));
                if (shown)
                    c.text(filter->countText(shown->size(), snap.Zones.size()),
                           ui::styled(t.detail, {.color = t.muted}));
                c.box({.grow = 1});
                // The field's text serves both lists, so a change sends both to the top; an old
                // scroll position could lie beyond the end of a shorter list.
                if (filter && filter->field(c)) {
                    zones.scrollToTop();
                    if (extras.tunnels) extras.tunnels->scrollToTop();
                }
            });
            if (std::string pace = zonePacingLine(snap); !pace.empty())
                c.text(pace,
                       ui::styled(t.caption,
                                  {.color = snap.RateLimitedUntil.isZero() ? t.muted : t.warning}));
            if (!snap.StatusInd.empty() || !snap.StatusDesc.empty())
                c.text(formatCFPlatform(snap.StatusInd, snap.StatusDesc),
                       ui::styled(t.mutedCaption));
            zonesList(c, t, shared, shown, zones, filter);
            // A caller that passes no tunnel list state gets the zones alone, which also meets the
            // condition tunnelsSection sets.
            if (extras.tunnels) tunnelsSection(c, t, shared, extras);
            if (snap.WorkerCount > 0)
                c.text("Workers · " + std::to_string(snap.WorkerCount),
                       ui::styled(t.detail, {.color = t.muted}));
        }
        // Stands outside the branches, so the file warning is drawn under the form and the failure
        // as well as under the account.
        fileWarningLine(c, t, snap.FileWarning);
    });
    return action;
}

}  // namespace meshdeck
