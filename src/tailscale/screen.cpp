#include "tailscale/screen.h"

#include <algorithm>
#include <memory>

#include "tailscale/card.h"
#include "tailscale/peers.h"
#include "views/pieces.h"

namespace meshdeck {

namespace {

struct EmptyBlock {
    const char* title;
    std::string hint;
};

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
        c.badge("✓ 在线", kOKStrong, kOnStrong);
    } else {
        c.badge("× 离线", kNeutralStrong, kOnNeutral,
                {.border = ui::Border{1, ui::Color::hex(0x64748B)}});
    }
}

namespace {

std::string peerKey(const peerInfo& p) {
    return p.ID.empty() ? p.Hostname : p.ID;
}

// What the filter looks through: the name, the DNS name, every address and the OS.
std::string peerHaystack(const peerInfo& p) {
    return p.Hostname + "\n" + p.DNSName + "\n" + p.IPv4 + "\n" + p.IPv6 + "\n" + p.OS;
}

std::vector<ui::MenuItem> peerMenu(const peerInfo& p, const PeerWatch& watch) {
    std::vector<ui::MenuItem> items;
    if (!p.IPv4.empty()) items.push_back({"Copy IPv4", p.IPv4, {}});
    if (!p.IPv6.empty()) items.push_back({"Copy IPv6", p.IPv6, {}});
    if (!p.DNSName.empty()) items.push_back({"Copy DNS name", p.DNSName, {}});
    if (watch.toggle)
        items.push_back({watch.list && watch.list->contains(p) ? "Stop watching" : "Watch", "",
                         [toggle = watch.toggle, p] { toggle(p); }});
    return items;
}

// A small ring beside a watched peer's name.
void watchMark(ui::Ctx& c, const ui::Theme& t) {
    c.box({.width = 8, .height = 8, .border = ui::Border{2, t.focus}, .radius = 4});
}

// The rows of the list: the reading's peers, then the watched peers it no longer lists
// (so that they can be unwatched), and which of them the filter lets through.
struct PeerRows {
    std::shared_ptr<const statusSnapshot> snap;
    std::vector<peerInfo> gone;
    std::shared_ptr<const std::vector<int>> shown;

    std::size_t all() const { return snap->Peers.size() + gone.size(); }
    int count() const { return static_cast<int>(shown ? shown->size() : all()); }
    std::size_t index(int row) const {
        return shown ? static_cast<std::size_t>((*shown)[static_cast<std::size_t>(row)])
                     : static_cast<std::size_t>(row);
    }
    const peerInfo& at(int row) const {
        const std::size_t i = index(row);
        return i < snap->Peers.size() ? snap->Peers[i] : gone[i - snap->Peers.size()];
    }
    bool isGone(int row) const { return index(row) >= snap->Peers.size(); }
};

void peersList(ui::Ctx& c, const ui::Theme& t, std::shared_ptr<const PeerRows> rows,
               ui::ListState& peers, const PeerWatch& watch) {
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
        [rows, theme, watch](ui::Ctx& c, int i) {
            const peerInfo& p = rows->at(i);
            const bool gone = rows->isGone(i);
            c.key(gone ? "gone:" + p.PublicKey : peerKey(p));
            c.copyText([rows, i] {
                const peerInfo& p = rows->at(i);
                return !p.IPv4.empty() ? p.IPv4 : p.IPv6;
            });
            c.contextMenu([rows, i, watch] { return peerMenu(rows->at(i), watch); });
            c.column({.fillWidth = true, .gap = 2, .padding = 8}, [&] {
                c.row({.gap = 8, .align = ui::Align::Center}, [&] {
                    c.text(p.Hostname, {.fontSize = 13, .bold = true});
                    if (watch.list && watch.list->contains(p)) watchMark(c, theme);
                    c.box({.grow = 1});
                    if (!gone) onlineBadge(c, p.Online);
                });
                const Time at = now();
                const healthTone key = keyTone(p.KeyExpiry, p.KeyExpired, at);
                if (gone || !isIncident(key)) {
                    c.text(gone ? "left the tailnet" : peerMeta(p),
                           {.fontSize = 11, .color = theme.muted});
                    return;
                }
                c.row({}, [&] {
                    c.text(peerMeta(p) + " · ", {.fontSize = 11, .color = theme.muted});
                    c.text(keyText(p.KeyExpiry, p.KeyExpired, at),
                           {.fontSize = 11, .color = toneTextColor(theme, key, theme.muted)});
                });
            });
        },
        [&] {
            if (auto block = peersEmptyBlock(*rows->snap))
                emptyState(c, t, block->title, block->hint);
        },
        {.grow = 1});
}

}  // namespace

ScreenAction tailscaleScreen(ui::Ctx& c, const ui::Theme& t,
                             const std::shared_ptr<const statusSnapshot>& shared,
                             ui::ListState& peers, const Time& since, const PeerScreen& extras) {
    const statusSnapshot& snap = *shared;
    ScreenAction action = ScreenAction::none;
    ListFilter* filter = extras.filter;
    auto rows = std::make_shared<PeerRows>();
    rows->snap = shared;
    if (extras.watch.list) rows->gone = extras.watch.list->goneFrom(shared);
    if (filter)
        rows->shown = filter->rows(shared, static_cast<int>(rows->all()), [&](int i) {
            return peerHaystack(i < static_cast<int>(snap.Peers.size())
                                    ? snap.Peers[static_cast<std::size_t>(i)]
                                    : rows->gone[static_cast<std::size_t>(i) - snap.Peers.size()]);
        });
    c.column({.fill = true, .gap = 12}, [&] {
        // The badge is coloured by the backend state alone: a running node with warnings
        // keeps the blue.
        const healthTriple colors = healthColors(tsStateTone(snap));
        action = detailHeader(c, "Tailscale", {tsHealthLabel(snap), colors.badge, colors.badgeText});
        historySection(c, t, extras.history);
        std::string node = snap.Hostname.empty() ? "—" : snap.Hostname;
        if (!snap.IPv4.empty()) node += " · " + snap.IPv4;
        const Time at = now();
        if (snap.KeyExpiry.isZero() || !dueWithin(snap.KeyExpiry, at, kExpiryHorizon)) {
            c.text(node, {.fontSize = 13, .color = t.muted});
        } else {
            c.row({}, [&] {
                c.text(node + " · ", {.fontSize = 13, .color = t.muted});
                c.text(keyText(snap.KeyExpiry, false, at),
                       {.fontSize = 13, .color = toneTextColor(t, keyTone(snap.KeyExpiry, false, at), t.muted)});
            });
        }
        if (!snap.Err.empty())
            c.text(snap.Err, {.fontSize = 12, .color = t.danger});
        else if (!snap.Health.empty())
            c.text(snap.Health.front(), {.fontSize = 11, .color = t.warning});
        c.row({.gap = 8, .align = ui::Align::Center}, [&] {
            c.text("Peers", {.fontSize = 13, .bold = true});
            if (rows->shown)
                c.text(filter->countText(rows->shown->size(), rows->all()),
                       {.fontSize = 12, .color = t.muted});
            c.box({.grow = 1});
            if (filter && filter->field(c)) peers.scrollToTop();
            if (refreshButton(c, "ts-refresh")) action = ScreenAction::refresh;
        });
        peersList(c, t, std::move(rows), peers, extras.watch);
        freshnessRow(c, t, kTSPeriod, snap.FetchedAt, since, extras.note);
    });
    return action;
}

}  // namespace meshdeck
