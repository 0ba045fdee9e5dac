#include "shell/overview.h"

#include "cloudflare/card.h"
#include "tailscale/card.h"
#include "umami/card.h"
#include "views/pieces.h"

namespace meshdeck {

std::optional<Service> overviewScreen(ui::Ctx& c, const ui::Theme& t, const statusSnapshot& ts,
                                      const cfSnapshot& cf, const umamiSnapshot& um,
                                      const Time& now, const Time& since,
                                      std::function<void(Service)> setUp,
                                      const historyView* history) {
    std::optional<Service> opened;
    // The card's own rules stay; a stale snapshot only adds its age under them.
    auto card = [&](Service service, const char* key, const serviceStatus& s,
                    std::string_view sub) {
        const serviceHistory* past = history ? &history->services[indexOf(service)] : nullptr;
        if (c.clicked(healthCard(c, t, key, serviceName(service), s.tone, s.label, s.summary, sub,
                                 s.staleLine, past)))
            opened = service;
    };
    c.column({.fill = true, .gap = 14}, [&] {
        c.row({.fillWidth = true, .gap = 8}, [&] {
            c.column({.gap = 4, .grow = 1}, [&] {
                c.text("Overview", {.fontSize = 22, .bold = true});
                c.text("Asia/Shanghai · auto-refresh", {.fontSize = 11, .color = t.muted});
            });
            if (!setUp) return;
            c.key("settings");
            c.menuButton("Settings…", [setUp] {
                return std::vector<ui::MenuItem>{
                    {.label = "Cloudflare…", .run = [setUp] { setUp(Service::cloudflare); }},
                    {.label = "Umami…", .run = [setUp] { setUp(Service::umami); }},
                };
            });
        });
        card(Service::tailscale, "ts", statusOf(ts, now, since), tsSub(ts));
        card(Service::cloudflare, "cf", statusOf(cf, now, since), cfSub(cf));
        card(Service::umami, "um", statusOf(um, now, since), umSub(um));
        c.text("点卡片进入详情", {.fontSize = 11, .color = t.muted});
        if (history && !history->notice.empty())
            c.text(history->notice, {.fontSize = 11, .color = t.warning});
    });
    return opened;
}

}  // namespace meshdeck
