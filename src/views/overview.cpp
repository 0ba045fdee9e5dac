#include "shell/app.h"
#include "views/freshness.h"
#include "views/health.h"
#include "views/pieces.h"

namespace meshdeck {

void app::overview(ui::Ctx& c, const ui::Theme& t) {
    const auto tsSnap = snapshotTS();
    const auto cfSnap = snapshotCF();
    const auto umSnap = snapshotUmami();
    const statusSnapshot& ts = *tsSnap;
    const cfSnapshot& cfs = *cfSnap;
    const umamiSnapshot& um = *umSnap;
    const Time at = now();
    // The card's own rules stay; a stale snapshot only adds its age under them.
    auto staleLine = [&](const Time& fetchedAt, std::chrono::seconds period) {
        return isStale(fetchedAt, period, at) ? freshnessText(fetchedAt, period, at)
                                              : std::string();
    };

    c.column({.fill = true, .gap = 14}, [&] {
        c.column({.gap = 4}, [&] {
            c.text("Overview", {.fontSize = 22, .bold = true});
            c.text("Asia/Shanghai · auto-refresh", {.fontSize = 11, .color = t.muted});
        });
        if (c.clicked(healthCard(c, t, "ts", "Tailscale", tsHealth(ts), tsHealthLabel(ts),
                                 tsSummary(ts), tsSub(ts), staleLine(ts.FetchedAt, kTSPeriod))))
            screen = 1;
        if (c.clicked(healthCard(c, t, "cf", "Cloudflare", cfHealth(cfs), cfHealthLabel(cfs),
                                 cfSummary(cfs), cfSub(cfs), staleLine(cfs.FetchedAt, kCFPeriod))))
            screen = 2;
        if (c.clicked(healthCard(c, t, "um", "Umami", umHealth(um), umHealthLabel(um),
                                 umSummary(um), umSub(um), staleLine(um.FetchedAt, kUmamiPeriod))))
            screen = 3;
        c.text("点卡片进入详情", {.fontSize = 11, .color = t.muted});
    });
}

}  // namespace meshdeck
