#include "umami/screen.h"

#include <algorithm>
#include <memory>

#include "shell/app.h"
#include "views/freshness.h"
#include "views/health.h"
#include "views/pieces.h"

namespace meshdeck {

namespace {
constexpr std::size_t kTopShown = 3;
}

void umamiStatusBadge(ui::Ctx& c, const ui::Theme&, const umamiSnapshot& s) {
    toneBadge(c, umHealth(s), umHealthWord(s));
}

void app::umamiDetail(ui::Ctx& c, const ui::Theme& t) {
    const auto shared = snapshotUmami();
    const umamiSnapshot& snap = *shared;
    c.column({.fill = true, .gap = 12}, [&] {
        backRow(c);
        c.row({.gap = 10, .align = ui::Align::Center}, [&] {
            c.text("Umami", {.grow = 1, .fontSize = 18, .bold = true});
            umamiStatusBadge(c, t, snap);
            c.key("um-refresh");
            if (c.button("Refresh")) refreshInBackground(&app::refreshUmami);
        });
        c.text(snap.WebsiteName.empty() ? kDefaultWebsiteName : snap.WebsiteName,
               {.fontSize = 13, .color = t.muted});
        if (snap.MissingAuth) {
            c.text("未配置 Umami 账号", {.fontSize = 14, .bold = true});
            c.text("写到 ~/.config/meshdeck/umami.env", {.fontSize = 12, .color = t.muted});
        } else if (snap.Err.empty() || snap.Today.Pageviews != 0) {
            umamiFigures(c, t, snap);
        } else {
            c.text(snap.Err, {.fontSize = 12, .color = t.danger});
        }
        fileWarningLine(c, t, snap.FileWarning);
        freshnessRow(c, t, "auto 60s", snap.FetchedAt, kUmamiPeriod, startedAt);
    });
}

void app::umamiFigures(ui::Ctx& c, const ui::Theme& t, const umamiSnapshot& snap) {
    c.row({.gap = 8, .align = ui::Align::End}, [&] {
        c.text(std::to_string(snap.Today.Pageviews), {.fontSize = 28, .bold = true});
        c.text("views today · " + std::to_string(snap.Active) + " active",
               {.padding = {0, 0, 6, 0}, .fontSize = 13, .color = t.muted});
    });
    c.text("7d · " + std::to_string(snap.Last7d.Pageviews) + " views · " +
               std::to_string(snap.Last7d.Visitors) + " visitors",
           {.fontSize = 11, .color = t.muted});
    c.text("Top pages", {.fontSize = 13, .bold = true});

    // The row builder and row identity run while the list is laid out: they share a copy.
    auto rows = std::make_shared<const std::vector<umamiMetric>>(
        snap.TopPages.begin(),
        snap.TopPages.begin() + static_cast<long>(std::min(snap.TopPages.size(), kTopShown)));
    pageList.setRowKey([rows](int i) -> ui::RowKey {
        if (i < 0 || i >= static_cast<int>(rows->size())) return std::int64_t{i};
        return (*rows)[static_cast<std::size_t>(i)].Label;
    });
    c.key("top3");
    c.list(
        pageList, static_cast<int>(rows->size()),
        [rows](ui::Ctx& c, int i) {
            const umamiMetric& m = (*rows)[static_cast<std::size_t>(i)];
            c.key(m.Label);
            c.row({.fillWidth = true, .gap = 8, .padding = {6, 4}, .align = ui::Align::Center},
                  [&] {
                      c.text(m.Label, {.grow = 1, .fontSize = 12, .singleLine = true});
                      c.text(std::to_string(m.Count), {.fontSize = 12, .bold = true});
                  });
        },
        [&] {
            if (rows->empty())
                c.text("暂无页面数据", {.padding = 8, .fontSize = 12, .color = t.muted});
        });
}

}  // namespace meshdeck
