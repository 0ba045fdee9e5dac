/*
 * Draws the Tailscale detail screen from a single snapshot. tailscaleDetail takes the shared
 * pointer once, so the badge, node line, peer list and freshness row agree even if a newer reading
 * arrives meanwhile. It passes that pointer on to peersList, whose row callbacks keep the snapshot
 * alive after the build has returned.
 */
#include "status/screen.h"

#include <memory>

#include "shell/app.h"
#include "status/peers.h"
#include "views/freshness.h"
#include "views/health.h"
#include "views/pieces.h"

namespace meshdeck {

namespace {

// The colour pair follows the state alone: a running node with warnings keeps the blue.
healthTone statePair(const std::string& state) {
    if (state == "Running") return toneOK;
    if (state == "Starting" || state == "NeedsLogin" || state == "NeedsMachineAuth")
        return toneWarn;
    if (state == "Stopped" || state == "NoBinary" || state == "FetchError") return toneBad;
    // A state not named above, such as "Stopping" or an empty one, ends up here.
    return toneNeutral;
}

struct EmptyBlock {
    const char* title;
    std::string hint;
};

// The order decides which text wins: a missing tool comes before an error, and an error before the
// backend state. A failed reading that still has a hostname or peers is judged by its state
// instead. With no error, no state and no peers the result is none, and no block is drawn.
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

// Colour and label follow different rules: with "Running" and a health warning, the colours are
// those of toneOK while the label's mark comes from tsHealth, which gives toneWarn.
void statusBadge(ui::Ctx& c, const ui::Theme&, const statusSnapshot& s) {
    healthTriple colors = healthColors(statePair(s.BackendState));
    c.badge(tsHealthLabel(s), colors.badge, colors.badgeText);
}

void onlineBadge(ui::Ctx& c, const ui::Theme&, bool online) {
    if (online) {
        c.badge("✓ 在线", kOKStrong, kOnStrong);
    } else {
        c.badge("× 离线", kNeutralStrong, kOnNeutral,
                {.border = ui::Border{1, ui::Color::hex(0x64748B)}});
    }
}

void app::tailscaleDetail(ui::Ctx& c, const ui::Theme& t) {
    const auto shared = snapshotTS();
    const statusSnapshot& snap = *shared;
    c.column({.fill = true, .gap = 12}, [&] {
        backRow(c);
        c.row({.gap = 10, .align = ui::Align::Center}, [&] {
            c.text("Tailscale", {.grow = 1, .fontSize = 18, .bold = true});
            statusBadge(c, t, snap);
        });
        std::string node = snap.Hostname.empty() ? "—" : snap.Hostname;
        if (!snap.IPv4.empty()) node += " · " + snap.IPv4;
        c.text(node, {.fontSize = 13, .color = t.muted});
        if (!snap.Err.empty())
            c.text(snap.Err, {.fontSize = 12, .color = t.danger});
        else if (!snap.Health.empty())
            c.text(snap.Health.front(), {.fontSize = 11, .color = t.warning});
        c.row({.gap = 8, .align = ui::Align::Center}, [&] {
            c.text("Peers", {.grow = 1, .fontSize = 13, .bold = true});
            c.key("ts-refresh");
            if (c.button("Refresh")) refreshInBackground(&app::refreshTS);
        });
        peersList(c, t, shared);
        // The "auto 5s" text is written by hand, so it has to change together with kTSPeriod.
        freshnessRow(c, t, "auto 5s", snap.FetchedAt, kTSPeriod, startedAt);
    });
}

void app::peersList(ui::Ctx& c, const ui::Theme& t,
                    const std::shared_ptr<const statusSnapshot>& rows) {
    // The row builder and the row identity run while the list is laid out, after this
    // build step returns: they hold the snapshot too.
    peerList.setRowKey([rows](int i) -> ui::RowKey {
        // An index outside the list is its own key, which avoids reading past the end of Peers.
        if (i < 0 || i >= static_cast<int>(rows->Peers.size())) return std::int64_t{i};
        const peerInfo& p = rows->Peers[static_cast<std::size_t>(i)];
        return p.ID.empty() ? p.Hostname : p.ID;
    });
    // Copied for the row builder, which runs later, when the reference t may no longer be valid.
    ui::Theme theme = t;
    c.key("peers");
    c.list(
        peerList, static_cast<int>(rows->Peers.size()),
        [rows, theme](ui::Ctx& c, int i) {
            const peerInfo& p = rows->Peers[static_cast<std::size_t>(i)];
            // Uses the same choice as setRowKey above, ID first and then hostname; keep the two in
            // step so that a row has one identity.
            c.key(p.ID.empty() ? p.Hostname : p.ID);
            c.column({.fillWidth = true, .gap = 2, .padding = 8}, [&] {
                c.row({.gap = 8, .align = ui::Align::Center}, [&] {
                    c.text(p.Hostname, {.grow = 1, .fontSize = 13, .bold = true});
                    onlineBadge(c, theme, p.Online);
                });
                c.text(peerMeta(p), {.fontSize = 11, .color = theme.muted});
            });
        },
        [&] {
            if (auto block = peersEmptyBlock(*rows)) emptyState(c, t, block->title, block->hint);
        },
        {.grow = 1});
}

}  // namespace meshdeck
