#include "tailscale/screen.h"

#include <algorithm>
#include <memory>

#include "tailscale/card.h"
#include "tailscale/fetch.h"
#include "tailscale/peers.h"
#include "tailscale/serve.h"
#include "platform/text.h"
#include "views/pieces.h"

namespace meshdeck {

namespace {

// The title points at a string literal, while the hint is owned because it may carry the reading's
// error text.
struct EmptyBlock {
    const char* title;
    std::string hint;
};

// The order decides which reason wins: a missing CLI comes before an error, and an error before
// the backend state. An error takes the block only when the reading has neither peers nor a host
// name. With no peers and an empty backend state there is no block at all.
std::optional<EmptyBlock> peersEmptyBlock(const statusSnapshot& s) {
    if (s.MissingCLI) return EmptyBlock{"Tailscale 不可用", "安装 CLI 后点 Refresh"};
    if (!s.Err.empty() && s.Peers.empty() && s.Hostname.empty())
        return EmptyBlock{"无法读取状态", s.Err};
    if (s.BackendState == "NeedsLogin") return EmptyBlock{"需要登录", "运行 tailscale up"};
    if (s.BackendState == "Stopped") return EmptyBlock{"已停止", "启动 Tailscale 后刷新"};
    if (s.Peers.empty() && !s.BackendState.empty()) return EmptyBlock{"暂无 peers", ""};
    return std::nullopt;
}

}  // namespace

void onlineBadge(ui::Ctx& c, bool online) {
    if (online) {
        const ui::Theme& t = c.theme();
        c.badge("✓ 在线", kOKStrong, kOnStrong,
                {.border = markEdge(t, kOKStrong, t.background)});  // blue on a dark window
    } else {
        c.badge("× 离线", kNeutralStrong, kOnNeutral,
                {.border = ui::Border{1, ui::Color::hex(0x64748B)}});
    }
}

// The identity of a peer across readings, with the host name standing in when there is no ID. Row
// keys, the running ping and the stored ping answers all go by it, so they must keep using this
// one function or a row would miss its own answer.
std::string peerKey(const peerInfo& p) {
    return p.ID.empty() ? p.Hostname : p.ID;
}

namespace {

// What the filter looks through: the name, the DNS name, every address, the OS and the
// meta line's words of path and exit ("via sin", "offers exit").
std::string peerHaystack(const peerInfo& p) {
    // Made in one piece: at 10,000 peers every poll makes them all again for the filter.
    std::string hay;
    hay.reserve(p.Hostname.size() + p.DNSName.size() + p.IPv4.size() + p.IPv6.size() + p.OS.size() +
                p.Relay.size() + 20);
    hay.append(p.Hostname).append(1, '\n').append(p.DNSName).append(1, '\n').append(p.IPv4);
    hay.append(1, '\n').append(p.IPv6).append(1, '\n').append(p.OS);
    appendRouteWords(p, "\n", hay);
    return hay;
}

// What a row's peer can be asked: a ping, while no change runs (and it has an address).
std::optional<tsAction> pingOf(const peerInfo& p, const TailnetControls& controls, bool gone) {
    if (!controls.act || controls.running || gone) return std::nullopt;
    return pingPeer(p, peerKey(p));
}

std::vector<ui::MenuItem> peerMenu(const peerInfo& p, const PeerWatch& watch,
                                   const TailnetControls& controls, bool gone) {
    std::vector<ui::MenuItem> items;
    if (!p.IPv4.empty()) items.push_back({"Copy IPv4", p.IPv4, {}});
    if (!p.IPv6.empty()) items.push_back({"Copy IPv6", p.IPv6, {}});
    if (!p.DNSName.empty()) items.push_back({"Copy DNS name", p.DNSName, {}});
    if (auto ping = controls.act && !gone ? pingPeer(p, peerKey(p)) : std::nullopt)
        items.push_back({.label = "Ping",
                         .run = [act = controls.act, ping = *ping] { act(ping); },
                         .enabled = !controls.running});
    if (watch.toggle)
        items.push_back({watch.list && watch.list->contains(p) ? "Stop watching" : "Watch", "",
                         [toggle = watch.toggle, p] { toggle(p); }});
    return items;
}

// A row's ping: "pinging…" while it runs, then its answer for a minute ("no reply" in the
// warning colour); nothing otherwise.
void pingLine(ui::Ctx& c, const ui::Theme& t, const peerInfo& p, const TailnetControls& controls,
              const Time& at) {
    const std::string key = peerKey(p);
    if (controls.running && controls.running->kind == tsActionKind::ping &&
        controls.running->peer == key) {
        c.text("pinging…", ui::styled(t.mutedCaption));
        return;
    }
    if (!controls.pings) return;
    auto shown = controls.pings->find(key);
    if (shown == controls.pings->end() || elapsed(at, shown->second.until).count() <= 0) return;
    const tsPing& ping = shown->second.ping;
    c.text(pingText(ping),
           ui::styled(t.caption, {.color = ping.path == tsPing::Path::none ? t.warning : t.muted}));
}

// A small ring beside a watched peer's name.
void watchMark(ui::Ctx& c, const ui::Theme& t) {
    c.box({.width = 8, .height = 8, .border = ui::Border{2, t.focus}, .radius = 4});
}

// The rows of the list: the reading's peers, then the watched peers it no longer lists
// (so that they can be unwatched), and which of them the filter lets through.
struct PeerRows {
    // Keeps the reading alive for as long as a row builder or menu refers to its peers.
    std::shared_ptr<const statusSnapshot> snap;
    std::shared_ptr<const std::vector<peerInfo>> gone;  // none without a watch list
    // Places in the combined order, reading first and then gone. Null means no filter, so every
    // place is shown; an empty vector means the filter lets nothing through.
    std::shared_ptr<const std::vector<int>> shown;

    std::size_t all() const { return snap->Peers.size() + (gone ? gone->size() : 0); }
    int count() const { return static_cast<int>(shown ? shown->size() : all()); }
    // Turns a visible row into a place: with `shown` holding 1 and 4, row 1 is place 4. The row
    // must be below count().
    std::size_t index(int row) const {
        return shown ? static_cast<std::size_t>((*shown)[static_cast<std::size_t>(row)])
                     : static_cast<std::size_t>(row);
    }
    // The peer in place `i` of them all, whatever the filter shows.
    const peerInfo& peer(std::size_t i) const {
        // With 3 peers in the reading and 2 gone, place 4 is the second gone one. `i` must be
        // below all(), because past the reading's peers `gone` is taken to exist.
        return i < snap->Peers.size() ? snap->Peers[i] : (*gone)[i - snap->Peers.size()];
    }
    const peerInfo& at(int row) const { return peer(index(row)); }
    bool isGone(int row) const { return index(row) >= snap->Peers.size(); }
};

void peersList(ui::Ctx& c, const ui::Theme& t, std::shared_ptr<const PeerRows> rows,
               ui::ListState& peers, const PeerWatch& watch, const TailnetControls& controls,
               const ListFilter* filter) {
    // The row builder and the row identity run while the list is laid out, after this
    // build step returns: they hold the rows too.
    const int count = rows->count();
    peers.setFocusableRows(true);
    peers.setRowKey([rows, count](int i) -> ui::RowKey {
        if (i < 0 || i >= count) return std::int64_t{i};
        return rows->isGone(i) ? "gone:" + rows->at(i).PublicKey : peerKey(rows->at(i));
    });
    const ui::Theme theme = t;
    c.key("peers");
    c.list(
        peers, count,
        [rows, theme, watch, controls](ui::Ctx& c, int i) {
            const peerInfo& p = rows->at(i);
            const bool gone = rows->isGone(i);
            c.key(gone ? "gone:" + p.PublicKey : peerKey(p));
            c.copyText([rows, i] {
                const peerInfo& p = rows->at(i);
                return !p.IPv4.empty() ? p.IPv4 : p.IPv6;
            });
            c.contextMenu([rows, i, watch, controls, gone] {
                return peerMenu(rows->at(i), watch, controls, gone);
            });
            if (auto ping = pingOf(p, controls, gone))
                c.keyAction([act = controls.act, ping = *ping] { act(ping); });
            c.column({.fillWidth = true, .gap = 2, .padding = 8}, [&] {
                c.row({.gap = 8, .align = ui::Align::Center}, [&] {
                    if (watch.list && watch.list->contains(p)) watchMark(c, theme);
                    // The name takes the room the badge leaves and elides: the badge stays
                    // whole however long the name.
                    c.text(p.Hostname,
                           ui::styled(theme.subheading, {.grow = 1, .singleLine = true}));
                    if (!gone) onlineBadge(c, p.Online);
                });
                const Time at = c.now();
                const healthTone key = keyTone(p.KeyExpiry, p.KeyExpired, at);
                if (gone || !isIncident(key)) {
                    c.text(gone ? "left the tailnet" : peerMeta(p),
                           ui::styled(theme.mutedCaption, {.pieces = true}));
                } else {
                    c.row({.wrap = true}, [&] {
                        c.text(peerMeta(p) + " · ",
                               ui::styled(theme.mutedCaption, {.pieces = true}));
                        c.text(keyText(p.KeyExpiry, p.KeyExpired, at),
                               ui::styled(theme.caption,
                                          {.color = toneTextColor(theme, key, theme.muted)}));
                    });
                }
                if (!gone) pingLine(c, theme, p, controls, at);
            });
        },
        [&] {
            // The filter's block first; the state's ("已停止") still follows, as after rows.
            if (filter) filter->noMatchBlock(c, t, rows->shown.get(), rows->all(), "peers");
            if (auto block = peersEmptyBlock(*rows->snap))
                emptyState(c, t, block->title, block->hint);
        },
        {.grow = 1});
}

// A control's button: busy with `busyText` while its change runs, muted and deaf to presses
// while another does; else `label`, opening `menu` when there is one. Answers a press.
bool controlButton(ui::Ctx& c, const ui::Theme& t, std::string_view key, const std::string& label,
                   const TailnetControls& controls, std::initializer_list<tsActionKind> mine,
                   const std::string& busyText,
                   std::function<std::vector<ui::MenuItem>()> menu = {}) {
    const ui::Style style{.singleLine = true};
    // The busy label and the idle one take the same room, so that nothing beside moves.
    c.key(key);
    c.reserveWidth({label, busyText});
    if (controls.running) {
        const bool busy = std::find(mine.begin(), mine.end(), controls.running->kind) != mine.end();
        c.button(busy ? busyText : label, {.color = t.muted, .singleLine = true});
        return false;  // one change at a time
    }
    if (menu) {
        c.menuButton(label, std::move(menu), style);
        return false;
    }
    return c.button(label, style);
}

// "Disconnect" while the backend runs, "Connect" while it is stopped.
void connectButton(ui::Ctx& c, const ui::Theme& t, const statusSnapshot& s,
                   const TailnetControls& controls) {
    if (!controls.act) return;
    // Other states, such as "NeedsLogin" or "Starting", get no button.
    if (s.BackendState == "Running") {
        if (controlButton(c, t, "ts-disconnect", "Disconnect", controls,
                          {tsActionKind::disconnect}, "Disconnecting…"))
            controls.act(disconnectNode());
    } else if (s.BackendState == "Stopped") {
        if (controlButton(c, t, "ts-connect", "Connect", controls, {tsActionKind::connect},
                          "Connecting…"))
            controls.act(connectNode());
    }
}

// The account menu: the profiles, the current one checked.
std::vector<ui::MenuItem> accountMenu(const tsControls& offered,
                                      const std::function<void(tsAction)>& act) {
    std::vector<ui::MenuItem> items;
    for (const tsProfile& p : offered.Profiles) {
        auto to = p.Current ? std::nullopt : switchAccount(p);  // none: an id that did not pass
        items.push_back({.label = p.Account,
                         .run = [act, to] {
                             if (to) act(*to);
                         },
                         .checked = p.Current,
                         .enabled = p.Current || to.has_value(),
                         // A personal tailnet is named after its account: said once.
                         .detail = p.Tailnet == p.Account ? std::string() : p.Tailnet,
                         .filterText = p.Account + "\n" + p.Tailnet});
    }
    return items;
}

// "Exit node: exit-sg" and "Account: ops@example.org", each a menu button, while the
// backend runs (the account also while it is stopped).
void controlsRow(ui::Ctx& c, const ui::Theme& t, const std::shared_ptr<const statusSnapshot>& shared,
                 const TailnetControls& controls) {
    const statusSnapshot& s = *shared;
    if (!controls.act || !controls.offered) return;
    const bool running = s.BackendState == "Running";
    const tsProfile* current = nullptr;
    for (const tsProfile& p : controls.offered->Profiles)
        if (p.Current) current = &p;
    if (!running && !(current && s.BackendState == "Stopped")) return;
    c.row({.gap = 8, .align = ui::Align::Center, .wrap = true}, [&] {
        if (running) {
            const std::string label =
                "Exit node: " + (s.ExitNodeName.empty() ? std::string("none") : s.ExitNodeName);
            // The menu is made when it opens, from the reading on show.
            controlButton(c, t, "ts-exit-node", label, controls,
                          {tsActionKind::exitNode, tsActionKind::allowLAN}, "Exit node: setting…",
                          [shared, offered = *controls.offered, act = controls.act] {
                              return exitNodeMenu(*shared, offered, act);
                          });
        }
        if (current)
            controlButton(c, t, "ts-account", "Account: " + current->Account, controls,
                          {tsActionKind::account}, "Account: switching…",
                          [offered = *controls.offered, act = controls.act] {
                              return accountMenu(offered, act);
                          });
    });
}

}  // namespace

std::vector<ui::MenuItem> exitNodeMenu(const statusSnapshot& s, const tsControls& offered,
                                       const std::function<void(tsAction)>& act) {
    const peerInfo* inUse = nullptr;
    for (const peerInfo& p : s.Peers)
        if (p.ExitNode) inUse = &p;
    // The choice in use is checked, not greyed like a node that cannot be chosen: choosing
    // it again changes nothing.
    auto choice = [&](const peerInfo& p, std::string label, std::string detail) {
        auto use = useExitNode(&p);  // none: no address that passes
        return ui::MenuItem{.label = std::move(label),
                            .run = [act, use, again = &p == inUse] {
                                if (use && !again) act(*use);
                            },
                            .checked = &p == inUse,
                            .enabled = p.Online && use.has_value(),
                            .detail = std::move(detail),
                            .filterText = p.Hostname + "\n" + p.Country + "\n" + p.City};
    };
    std::vector<ui::MenuItem> items{
        {.label = "None",
         .run =
             [act, again = inUse == nullptr] {
                 if (!again) act(*useExitNode(nullptr));
             },
         .checked = inUse == nullptr},
        {.label = "Allow LAN access",
         .run = [act,
                 allowed = offered.AllowLAN.value_or(false)] { act(allowLANAccess(!allowed)); },
         .checked = offered.AllowLAN.value_or(false)},
    };
    const std::string suggested = trimDot(offered.Suggested);
    if (!suggested.empty())
        for (const peerInfo& p : s.Peers)
            if (p.DNSName == suggested || p.Hostname == suggested) {
                items.push_back(choice(p, p.Hostname, "suggested"));
                break;
            }
    std::vector<const peerInfo*> own, located;
    for (const peerInfo& p : s.Peers) {
        if (!p.ExitNodeOpt) continue;  // a node with a location that offers no exit is no choice
        (p.Country.empty() ? own : located).push_back(&p);
    }
    // The reading's peers are sorted online first, then by name: by name alone here.
    auto byName = [](const peerInfo* a, const peerInfo* b) {
        return toLower(a->Hostname) < toLower(b->Hostname);
    };
    std::stable_sort(own.begin(), own.end(), byName);
    for (const peerInfo* p : own) items.push_back(choice(*p, p->Hostname, ""));
    std::stable_sort(located.begin(), located.end(), [&](const peerInfo* a, const peerInfo* b) {
        if (a->Country != b->Country) return a->Country < b->Country;
        if (a->City != b->City) return a->City < b->City;
        return byName(a, b);
    });
    for (std::size_t i = 0; i < located.size(); ++i) {
        const peerInfo& p = *located[i];
        if (i == 0 || located[i - 1]->Country != p.Country)
            items.push_back({.label = p.Country, .heading = true});
        items.push_back(choice(p, p.City.empty() ? p.Hostname : p.Hostname + " · " + p.City, ""));
    }
    return items;
}

std::string sourceLine(const statusSnapshot& s) {
    std::string line = s.Source == tailscaleSource::tool ? "via the tailscale tool"
                                                         : "via the daemon's socket";
    if (!s.SourceNote.empty()) line += " · " + s.SourceNote;
    return line;
}


namespace {

// "Serving": each address the node serves, a line each ("… → http://127.0.0.1:3000 ·
// Funnel · public"); none when it serves nothing. A public one is told in the body's own
// colour, one for the tailnet alone muted.
void servingBlock(ui::Ctx& c, const ui::Theme& t, const statusSnapshot& snap) {
    if (snap.Serving.empty()) return;
    c.key("ts-serving");
    c.column({.fillWidth = true, .gap = 4}, [&] {
        c.text("Serving", ui::styled(t.subheading));
        for (const servedAddress& a : snap.Serving)
            c.text(servedLine(a),
                   ui::styled(t.detail, {.color = a.Funnel ? t.text : t.muted, .pieces = true}));
    });
}

}  // namespace

ScreenAction tailscaleScreen(ui::Ctx& c, const ui::Theme& t,
                             const std::shared_ptr<const statusSnapshot>& shared,
                             const verdict& judged, ui::ListState& peers, const Time& since,
                             const PeerScreen& extras) {
    const statusSnapshot& snap = *shared;
    ScreenAction action = ScreenAction::none;
    ListFilter* filter = extras.filter;
    auto rows = std::make_shared<PeerRows>();
    rows->snap = shared;
    if (extras.watch.list) rows->gone = extras.watch.list->goneFrom(shared);
    if (filter)
        rows->shown = filter->rows(
            shared, static_cast<int>(rows->all()),
            [&](int i) { return peerHaystack(rows->peer(static_cast<std::size_t>(i))); },
            [&](int i) -> const void* {  // a peer no poll changed is the last reading's own
                const auto at = static_cast<std::size_t>(i);
                return at < snap.Peers.size() ? &rows->peer(at) : nullptr;
            });
    auto footer = [&] {
        freshnessRow(c, t, judged, since, extras.note);
        if (!extras.controls.refused.empty())  // why the last change was refused, whole
            c.text(extras.controls.refused, ui::styled(t.caption, {.color = t.danger}));
        else if (!extras.controls.pingNote.empty())  // why the last ping had no reply: no error
            c.text(extras.controls.pingNote, ui::styled(t.mutedCaption));
    };
    screenFrame(c, 12, footer, [&] {
        action = detailHeader(c, "Tailscale", judged, "ts-refresh", tsStateColours(snap));
        if (!snap.FetchedAt.isZero())  // how the reading was made, and why not the socket
            c.text(sourceLine(snap), ui::styled(t.mutedCaption));
        historySection(c, t, extras.history);
        std::string node = snap.Hostname.empty() ? "—" : snap.Hostname;
        if (!snap.IPv4.empty()) node += " · " + snap.IPv4;
        const Time at = c.now();
        c.row({.gap = 8, .align = ui::Align::Center, .wrap = true}, [&] {
            if (snap.KeyExpiry.isZero() || !dueWithin(snap.KeyExpiry, at, kExpiryHorizon)) {
                c.text(node, ui::styled(t.body, {.color = t.muted, .pieces = true}));
            } else {
                c.text(node + " · ", ui::styled(t.body, {.color = t.muted, .pieces = true}));
                c.text(keyText(snap.KeyExpiry, false, at),
                       ui::styled(t.body, {.color = toneTextColor(
                                               t, keyTone(snap.KeyExpiry, false, at), t.muted)}));
            }
            c.box({.grow = 1});
            connectButton(c, t, snap, extras.controls);
        });
        controlsRow(c, t, shared, extras.controls);
        if (!snap.Err.empty())
            c.text(snap.Err, ui::styled(t.detail, {.color = t.danger}));
        else if (!snap.Health.empty())
            c.text(snap.Health.front(), ui::styled(t.caption, {.color = t.warning}));
        if (!snap.DatesNote.empty()) c.text(snap.DatesNote, ui::styled(t.mutedCaption));
        servingBlock(c, t, snap);
        c.row({.gap = 8, .align = ui::Align::Center, .wrap = true}, [&] {
            c.text("Peers", ui::styled(t.subheading));
            if (rows->shown)
                c.text(filter->countText(rows->shown->size(), rows->all()),
                       ui::styled(t.detail, {.color = t.muted}));
            c.box({.grow = 1});
            if (filter && filter->field(c)) peers.scrollToTop();
        });
        peersList(c, t, std::move(rows), peers, extras.watch, extras.controls, filter);
    });
    return action;
}

}  // namespace meshdeck
