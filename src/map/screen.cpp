#include "map/screen.h"

#include "views/health.h"

namespace meshdeck {
namespace {

// A link's pill in its tone's colours as marks take them on the window (the theme's), with
// the window's own colour for its text: one read and up in the healthy blue, one with
// something to see to in amber, the broken one in the dark slate (and their marks, for who
// cannot tell the colours), one not read muted on the window. Their fills stand out from
// the window by themselves, so that only the slate on a dark window and the unread need an
// outline (a frame strokes few of them).
ui::ChainPill pillOf(const ui::Theme& t, const wayInRow& row, const wayLink& l) {
    std::string text = wayLinkLabel(l);
    if (l.kind == wayLinkKind::traffic && row.viewsToday)
        text = std::to_string(*row.viewsToday) + (*row.viewsToday == 1 ? " view" : " views");
    std::string spoken = std::string(wayLinkName(l.kind)) + " " + text;
    ui::ChainPill pill;
    if (l.state == wayLinkState::unknown) {
        pill = {.text = text, .background = t.background, .color = t.muted};
        spoken += ", unknown";
    } else if (l.state == wayLinkState::broken) {
        pill = {.text = withHealthMark(toneBad, text),
                .background = t.badMark,
                .color = healthColors(toneBad).badgeText};
        spoken += ", broken";
    } else if (l.tone == toneWarn) {
        pill = {.text = withHealthMark(toneWarn, text),
                .background = t.warnMark,
                .color = t.background};
        spoken += ", attention";
    } else {
        pill = {.text = text, .background = t.okMark, .color = t.background};
    }
    if (l.state != wayLinkState::unknown && !l.sentence.empty()) spoken += ": " + l.sentence;
    if (auto edge = markEdge(t, pill.background, t.background)) pill.edge = edge->color;
    pill.spoken = std::move(spoken);
    return pill;
}

// A row's mark, and the overview line's, on the window: the tone's mark colour as the window
// takes it (statusMark's are a card's, on its light tint) in statusMark's shapes; the dark
// slate, lost on a dark window, gives way there to the danger red that failed texts take.
// The pills of a row's chain, of the links wayChain gave.
ui::Chain pillsOf(const ui::Theme& t, const wayInRow& row, const std::vector<const wayLink*>& links) {
    ui::Chain chain;
    for (const wayLink* l : links) chain.pills.push_back(pillOf(t, row, *l));
    chain.name = row.hostname + ": " + ui::chainName(chain);
    return chain;
}

void windowMark(ui::Ctx& c, const ui::Theme& t, healthTone tone) {
    ui::Color fill = toneMarkColor(t, tone);
    if (tone == toneBad && ui::contrast(fill, t.background) < 3) fill = t.danger;
    const float radius = tone == toneBad ? 0 : tone == toneWarn ? 2 : 6;
    c.box({.width = 12, .height = 12, .background = fill, .radius = radius});
}

// What the filter looks through: the hostname, every link's name and what is wrong.
std::string rowHaystack(const wayInRow& row) {
    std::string hay = row.hostname;
    for (const wayLink* l : wayChain(row)) hay.append(1, '\n').append(wayLinkLabel(*l));
    for (const wayProblem& p : row.problems) hay.append(1, '\n').append(p.text);
    return hay;
}

// The rows on show: the map's, and which of them the filter lets through.
struct mapRows {
    std::shared_ptr<const waysIn> map;
    std::shared_ptr<const std::vector<int>> shown;

    int count() const { return static_cast<int>(shown ? shown->size() : map->rows.size()); }
    const wayInRow& at(int row) const {
        const auto i = shown ? static_cast<std::size_t>((*shown)[static_cast<std::size_t>(row)])
                             : static_cast<std::size_t>(row);
        return map->rows[i];
    }
};

void mapRow(ui::Ctx& c, const ui::Theme& t, const wayInRow& row,
            const std::function<void(const mapLinkPress&)>& open) {
    c.column({.fillWidth = true, .gap = 4, .padding = 8}, [&] {
        c.row({.gap = 8, .align = ui::Align::Center}, [&] {
            windowMark(c, t, row.tone);
            c.text(row.hostname, ui::styled(t.subheading, {.grow = 1, .singleLine = true}));
            if (row.funnel) c.text("Funnel", ui::styled(t.mutedCaption));
        });
        const std::vector<const wayLink*> links = wayChain(row);
        const int pressed = ui::chain(c, pillsOf(t, row, links), {.fillWidth = true});
        if (pressed >= 0 && open) {
            const wayLink& l = *links[static_cast<std::size_t>(pressed)];
            open({.kind = l.kind,
                  .id = l.id,
                  .name = l.name,
                  .hostname = row.hostname,
                  .zone = row.link(wayLinkKind::zone).name});
        }
        for (const wayProblem& p : row.problems)
            c.text(p.text, ui::styled(t.caption, {.color = toneTextColor(t, p.tone, t.muted)}));
    });
}

// The header's word: how many are broken, else what the worst of them is.
std::string mapWord(const waysIn& map) {
    if (const std::size_t broken = map.brokenCount()) return std::to_string(broken) + " broken";
    switch (map.tone()) {
        case toneOK:
            return "OK";
        case toneWarn:
            return "Attention";
        default:
            return map.rows.empty() ? "None" : "Unknown";
    }
}

}  // namespace

ui::Chain wayChainPills(const ui::Theme& t, const wayInRow& row) {
    return pillsOf(t, row, wayChain(row));
}

ScreenAction mapScreen(ui::Ctx& c, const ui::Theme& t, const std::shared_ptr<const waysIn>& given,
                       mapScreenState& state,
                       const std::function<void(const mapLinkPress&)>& open) {
    static const auto none = std::make_shared<const waysIn>();
    auto rows = std::make_shared<mapRows>();
    rows->map = given ? given : none;
    const waysIn& map = *rows->map;
    ListFilter& filter = state.filter;
    rows->shown = filter.rows(rows->map, static_cast<int>(map.rows.size()), [&](int i) {
        return rowHaystack(map.rows[static_cast<std::size_t>(i)]);
    });
    ScreenAction action = ScreenAction::none;
    verdict judged;  // the header's badge: the map's worst row
    judged.tone = map.tone();
    judged.word = mapWord(map);
    auto footer = [&] {
        c.text("from the latest readings of Tailscale, Cloudflare and Umami",
               ui::styled(t.mutedCaption));
    };
    screenFrame(c, 12, footer, [&] {
        action = detailHeader(c, "Ways in", judged);
        c.row({.gap = 8, .align = ui::Align::Center, .wrap = true}, [&] {
            c.text("Hostnames", ui::styled(t.subheading));
            c.text(rows->shown ? filter.countText(rows->shown->size(), map.rows.size())
                               : hostnamesText(map.rows.size()),
                   ui::styled(t.detail, {.color = t.muted}));
            c.box({.grow = 1});
            if (filter.field(c)) state.rows.scrollToTop();
        });
        const int count = rows->count();
        state.rows.setFocusableRows(true);
        state.rows.setRowKey([rows, count](int i) -> ui::RowKey {
            if (i < 0 || i >= count) return std::int64_t{i};
            return rows->at(i).key;
        });
        const ui::Theme theme = t;
        c.key("ways-in");
        c.list(
            state.rows, count,
            [rows, theme, open](ui::Ctx& c, int i) {
                const wayInRow& row = rows->at(i);
                c.key(row.key);
                c.copyText([rows, i] { return rows->at(i).hostname; });
                mapRow(c, theme, row, open);
            },
            [&] {
                filter.noMatchBlock(c, t, rows->shown.get(), map.rows.size(), "hostnames");
                if (map.rows.empty())
                    emptyState(c, t, "暂无 hostnames",
                               "a tunnel's hostname, a DNS record to a tunnel, a website's "
                               "domain or a Funnel address shows here");
            },
            {.grow = 1});
    });
    return action;
}

waysInSummary waysInLine(const waysIn& map) {
    std::string text = "Ways in · " + hostnamesText(map.rows.size());
    if (const std::size_t broken = map.brokenCount())
        text += " · " + std::to_string(broken) + " broken";
    return {std::move(text), map.tone()};
}

bool waysInLineView(ui::Ctx& c, const ui::Theme& t, const waysIn& map) {
    const waysInSummary line = waysInLine(map);
    c.key("ways-in-line");
    const ui::Ref r =
        c.row({.gap = 8, .padding = {4, 0}, .align = ui::Align::Center, .pointer = true}, [&] {
            windowMark(c, t, line.tone);
            c.text(line.text, ui::styled(t.body, {.color = toneTextColor(t, line.tone, t.text),
                                                  .pieces = true}));
        });
    return c.clicked(r);
}

}  // namespace meshdeck
