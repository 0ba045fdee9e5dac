#include "tailscale/screen.h"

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

void peersList(ui::Ctx& c, const ui::Theme& t, const std::shared_ptr<const statusSnapshot>& rows,
               ui::ListState& peers) {
    // The row builder and the row identity run while the list is laid out, after this
    // build step returns: they hold the snapshot too.
    keyRowsBy(peers, rows, &rows->Peers, peerKey);
    const ui::Color muted = t.muted;
    c.key("peers");
    c.list(
        peers, static_cast<int>(rows->Peers.size()),
        [rows, muted](ui::Ctx& c, int i) {
            const peerInfo& p = rows->Peers[static_cast<std::size_t>(i)];
            c.key(peerKey(p));
            c.column({.fillWidth = true, .gap = 2, .padding = 8}, [&] {
                c.row({.gap = 8, .align = ui::Align::Center}, [&] {
                    c.text(p.Hostname, {.grow = 1, .fontSize = 13, .bold = true});
                    onlineBadge(c, p.Online);
                });
                c.text(peerMeta(p), {.fontSize = 11, .color = muted});
            });
        },
        [&] {
            if (auto block = peersEmptyBlock(*rows)) emptyState(c, t, block->title, block->hint);
        },
        {.grow = 1});
}

}  // namespace

ScreenAction tailscaleScreen(ui::Ctx& c, const ui::Theme& t,
                             const std::shared_ptr<const statusSnapshot>& shared,
                             ui::ListState& peers, const Time& since) {
    const statusSnapshot& snap = *shared;
    ScreenAction action = ScreenAction::none;
    c.column({.fill = true, .gap = 12}, [&] {
        action = detailHeader(c, "Tailscale", tsBadge(snap));
        std::string node = snap.Hostname.empty() ? "—" : snap.Hostname;
        if (!snap.IPv4.empty()) node += " · " + snap.IPv4;
        c.text(node, {.fontSize = 13, .color = t.muted});
        if (!snap.Err.empty())
            c.text(snap.Err, {.fontSize = 12, .color = t.danger});
        else if (!snap.Health.empty())
            c.text(snap.Health.front(), {.fontSize = 11, .color = t.warning});
        c.row({.gap = 8, .align = ui::Align::Center}, [&] {
            c.text("Peers", {.grow = 1, .fontSize = 13, .bold = true});
            if (refreshButton(c, "ts-refresh")) action = ScreenAction::refresh;
        });
        peersList(c, t, shared, peers);
        freshnessRow(c, t, kTSPeriod, snap.FetchedAt, since);
    });
    return action;
}

}  // namespace meshdeck
