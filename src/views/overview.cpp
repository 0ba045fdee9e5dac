/*
 * Takes one snapshot per service and turns the three into health cards, then sets `screen` to 1, 2
 * or 3 when a card is clicked. Those numbers follow the order of `kServiceNames`, so a card, its
 * name and its number must move together.
 */
#include "shell/app.h"
#include "views/alerts.h"
#include "views/health.h"
#include "views/pieces.h"

namespace meshdeck {

void app::overview(ui::Ctx& c, const ui::Theme& t) {
    const auto tsSnap = snapshotTS();
    const auto cfSnap = snapshotCF();
    const auto umSnap = snapshotUmami();
    // One clock reading serves all three cards, so their staleness is judged at the same moment.
    const Time at = now();
    // The card's own rules stay; a stale snapshot only adds its age under them.
    auto card = [&](const char* key, std::string_view name, const serviceStatus& s,
                    std::string_view sub) {
        return c.clicked(healthCard(c, t, key, name, s.tone, s.label, s.summary, sub, s.staleLine));
    };

    c.column({.fill = true, .gap = 14}, [&] {
        c.column({.gap = 4}, [&] {
            c.text("Overview", {.fontSize = 22, .bold = true});
            c.text("Asia/Shanghai · auto-refresh", {.fontSize = 11, .color = t.muted});
        });
        if (card("ts", kServiceNames[0], statusOf(*tsSnap, at, startedAt), tsSub(*tsSnap)))
            screen = 1;
        if (card("cf", kServiceNames[1], statusOf(*cfSnap, at, startedAt), cfSub(*cfSnap)))
            screen = 2;
        if (card("um", kServiceNames[2], statusOf(*umSnap, at, startedAt), umSub(*umSnap)))
            screen = 3;
        c.text("点卡片进入详情", {.fontSize = 11, .color = t.muted});
    });
}

}  // namespace meshdeck
