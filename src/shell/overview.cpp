/*
 * Draws the home screen and answers which service was clicked, on its card or on a line under
 * "Coming up". overviewScreen lays out the title row with its menu, then the cards, the ways-in
 * line and the expiring items, all within one screenFrame. Menu choices do not come back through
 * the return value: they run setUp or mute.set, and a press of the ways-in line is reported
 * through its pointer.
 */
#include "shell/overview.h"

#include "map/screen.h"
#include "verdict/alerts.h"
#include "verdict/expiry.h"
#include "views/pieces.h"

namespace meshdeck {

namespace {

// What of the operator's own expires within 30 days, nearest first, each line opening its
// service's screen; nothing at all when nothing is due.
std::optional<Service> comingUpSection(ui::Ctx& c, const ui::Theme& t,
                                       const std::vector<std::shared_ptr<const verdict>>& cards,
                                       const Time& now) {
    std::vector<expiryItem> items;
    for (const auto& v : cards) {
        const auto due = duePrefix(v->expiries, now);
        items.insert(items.end(), due.begin(), due.end());
    }
    // The items were gathered card by card, so the merged list goes through comingUp once more to
    // be ordered across services.
    items = comingUp(std::move(items), now);
    if (items.empty()) return std::nullopt;
    std::optional<Service> opened;
    c.key("coming-up");
    c.column({.fillWidth = true, .gap = 2}, [&] {
        c.text("Coming up", ui::styled(t.subheading));
        for (const expiryItem& item : items) {
            const ui::Color color = toneTextColor(t, expiryTone(item.at, now), t.text);
            // Kind and name together form the key, so two kinds of item with the same name remain
            // distinct.
            c.key(std::string(expiryKindLabel(item.kind)) + ":" + item.name);
            if (c.clicked(c.text(comingUpLine(item, now),
                                 ui::styled(t.detail, {.pointer = true, .color = color}))))
                opened = item.service;
        }
    });
    return opened;
}

}  // namespace

Time nineTomorrow(const Time& now) {
    const Time today = startOfDay(now, shanghai());
    // Counted from the start of today, so 01:00 and 23:00 on the 5th both give 09:00 on the 6th:
    // midnight plus 33 hours. Fixed hours suffice because Shanghai's clock does not shift with the
    // seasons.
    return addDuration(today, std::chrono::hours(24 + 9));
}

std::optional<Service> overviewScreen(ui::Ctx& c, const ui::Theme& t,
                                      std::span<const serviceModule* const> modules,
                                      const std::vector<std::shared_ptr<const verdict>>& cards,
                                      const Time& now, const Time& since,
                                      std::function<void(Service)> setUp,
                                      const historyView* history, const muteControl& mute,
                                      const waysInEntry& ways) {
    std::optional<Service> opened;
    // The card's own verdict stays; a stale reading only adds its age under it.
    auto card = [&](std::size_t i) {
        // Modules and cards are paired by index, so `cards` needs an entry for each module.
        // History may be shorter: a card beyond its end is drawn without a past.
        const serviceModule& m = *modules[i];
        const verdict& v = *cards[i];
        const serviceStatus s = statusOf(v, now, since);
        const serviceHistory* past =
            history && i < history->services.size() ? &history->services[i] : nullptr;
        if (c.clicked(healthCard(c, t, m.cardKey, m.name, s.tone, s.label, s.summary, v.sub,
                                 s.staleLine, past)))
            opened = m.id;
    };
    auto footer = [&] {
        c.text("点卡片进入详情", ui::styled(t.mutedCaption));
        if (history && !history->notice.empty())
            c.text(history->notice, ui::styled(t.caption, {.color = t.warning}));
    };
    screenFrame(c, 14, footer, [&] {
        c.row({.fillWidth = true, .gap = 8}, [&] {
            c.column({.gap = 4, .grow = 1}, [&] {
                c.text("Overview", ui::styled(t.pageTitle));
                std::string subtitle = "Asia/Shanghai · auto-refresh";
                if (mute.until) subtitle += " · " + mutedLine(*mute.until);
                c.text(subtitle, ui::styled(t.mutedCaption));
            });
            // Leaves only this row's lambda; the cards below are still drawn.
            if (!setUp) return;
            c.key("settings");
            // Captured by value, so the menu can be built and its choices run after this call has
            // returned. `modules` is a span, though: the array behind it must live on. `now` is
            // the time of this drawing, from which the mute hour counts.
            c.menuButton("Settings…", [setUp, mute, now, modules] {
                std::vector<ui::MenuItem> items;
                for (const serviceModule* m : modules)
                    if (!m->setUpLabel.empty())
                        items.push_back({.label = std::string(m->setUpLabel),
                                         .run = [setUp, id = m->id] { setUp(id); }});
                // Without a way to set muting, the menu ends with the set-up forms.
                if (!mute.set) return items;
                const auto set = mute.set;
                items.push_back({.label = "Mute notifications for 1 hour",
                                 .run = [set, now] { set(addDuration(now, std::chrono::hours(1))); }});
                items.push_back({.label = "Mute until 09:00 tomorrow",
                                 .run = [set, now] { set(nineTomorrow(now)); }});
                if (mute.until)
                    items.push_back({.label = "Resume notifications", .run = [set] { set(std::nullopt); }});
                return items;
            });
        });
        for (std::size_t i = 0; i < modules.size(); ++i) card(i);
        // Only where there is a public hostname: an overview with none stays as it was.
        if (ways.map && !ways.map->rows.empty() && waysInLineView(c, t, *ways.map) && ways.pressed)
            *ways.pressed = true;
        // Runs after the cards, so a click found here would take precedence over a card's.
        if (auto service = comingUpSection(c, t, cards, now)) opened = service;
    });
    return opened;
}

}  // namespace meshdeck
