/*
 * Draws the small parts that the overview and the detail screens share: marks, cards, headers,
 * badges, status lines and empty lists. The functions build into the ui::Ctx they are given and
 * keep no state of their own between builds; clicks come back through return values. Tones have
 * fixed colours for marks and badges, while text on the window follows the theme, and a contrast
 * test adds an edge where a badge would blend into the window.
 */
#include "views/pieces.h"

#include "verdict/freshness.h"

namespace meshdeck {

void statusMark(ui::Ctx& c, const ui::Theme& t, healthTone tone) {
    ui::Color fill = t.muted;
    // Half of the 12-pixel side, so a full circle. Attention gets slightly rounded corners and
    // failed gets square ones, which tells them apart by shape too; healthy and neutral are both
    // circles and differ by fill alone.
    float radius = 6;
    switch (tone) {
        case toneOK:
            fill = kOKStrong;
            break;
        case toneWarn:
            fill = kWarnStrong;
            radius = 2;
            break;
        case toneBad:
            fill = kBadStrong;
            radius = 0;
            break;
        default:
            break;
    }
    c.box({.width = 12, .height = 12, .background = fill, .radius = radius});
}

ui::Ref healthCard(ui::Ctx& c, const ui::Theme& t, std::string_view key, std::string_view title,
                   healthTone tone, std::string_view label, std::string_view summary,
                   std::string_view sub, std::string_view stale, const serviceHistory* history) {
    healthTriple colors = healthColors(tone);
    // The card's tints are fixed light colours in both themes, so its texts keep the light
    // theme's colours: the dark theme's pale text would vanish on them.
    const ui::Theme onCard = ui::Theme::light();
    c.key(key);
    return c.column({.fillWidth = true,
                     .gap = 4,
                     .padding = {14, 16},
                     .background = colors.card,
                     .border = ui::Border{1, t.border},
                     .radius = 10,
                     .pointer = true},
                    [&] {
                        c.row({.gap = 10, .align = ui::Align::Center}, [&] {
                            statusMark(c, t, tone);
                            // The font comes from the window's theme and only the colour from the
                            // light one; the other texts on the card do the same.
                            c.text(title, ui::styled(t.heading, {.grow = 1, .color = onCard.text}));
                            c.badge(label, colors.badge, colors.badgeText);
                        });
                        c.text(summary, ui::styled(t.body, {.color = onCard.text, .pieces = true}));
                        if (!sub.empty())
                            c.text(sub,
                                   ui::styled(t.caption, {.color = onCard.muted, .pieces = true}));
                        if (!stale.empty())
                            c.text(stale, ui::styled(t.caption,
                                                     {.color = onCard.warning, .pieces = true}));
                        // The light theme goes in here as well, so the strip's contrast test is
                        // made against the track that is really drawn on the card. No tip is
                        // passed.
                        if (history) historyStrip(c, onCard, *history, true);
                    });
}

ui::Color toneTextColor(const ui::Theme& t, healthTone tone, ui::Color calm) {
    // Healthy and neutral both get `calm`, so ordinary text stays uncoloured and only trouble
    // stands out.
    return tone == toneBad ? t.danger : tone == toneWarn ? t.warning : calm;
}

ScreenAction detailHeader(ui::Ctx& c, std::string_view title, const verdict& judged,
                          std::string_view refreshKey, std::optional<healthTone> colours) {
    ScreenAction action = ScreenAction::none;
    c.key("back");
    if (c.button("‹ Overview")) action = ScreenAction::back;
    c.row({.gap = 10, .align = ui::Align::Center, .wrap = true}, [&] {
        c.text(title, ui::styled(c.theme().title, {.grow = 1}));
        badgeLook look = toneBadgeLook(judged.tone, judged.word);
        // Only the colours are replaced; the mark and word stay those of the verdict, so text and
        // colour can come from different tones.
        if (colours) {
            const healthTriple pair = healthColors(*colours);
            look.background = pair.badge;
            look.color = pair.badgeText;
        }
        badge(c, look);
        // The key is tested first: without one the button is not drawn at all.
        if (!refreshKey.empty() && refreshButton(c, refreshKey)) action = ScreenAction::refresh;
    });
    return action;
}

bool refreshButton(ui::Ctx& c, std::string_view key) {
    c.key(key);
    return c.button("Refresh");
}

void freshnessRow(ui::Ctx& c, const ui::Theme& t, const verdict& judged, const Time& since,
                  std::string_view note) {
    // The clock is read once, so the age shown and the test for staleness are made at the same
    // moment.
    const Time at = c.now();
    c.row({.gap = 8, .align = ui::Align::Center, .wrap = true}, [&] {
        // One item takes the row's spare width and pushes the age to the right: this text when
        // there is no note, otherwise the note.
        c.text(judged.live ? std::string(kLiveText) : autoRefreshText(judged.period),
               ui::styled(t.mutedCaption, {.grow = note.empty() ? 1.f : 0.f}));
        if (!note.empty()) c.text(note, ui::styled(t.caption, {.grow = 1, .singleLine = true}));
        if (std::string age = freshnessText(judged, at, since); !age.empty())
            c.text(age, ui::styled(t.caption, {.color = isStale(judged, at, since) ? t.warning
                                                                                   : t.muted}));
    });
}

void fileWarningLine(ui::Ctx& c, const ui::Theme& t, std::string_view warning) {
    if (!warning.empty()) c.text(warning, ui::styled(t.caption, {.color = t.warning}));
}

std::optional<ui::Border> markEdge(const ui::Theme& t, ui::Color fill, ui::Color under) {
    // Exactly 3 counts as enough. A fill equal to the colour under it has a ratio of 1 and gets
    // the edge.
    if (ui::contrast(fill, under) >= 3) return std::nullopt;
    return ui::Border{1, t.markEdge};
}

// Takes the theme from the context, so it suits a badge that sits directly on the window.
// healthCard calls c.badge itself, and its badge gets no such edge.
void badge(ui::Ctx& c, const badgeLook& look) {
    // On the window, whose colour follows the theme: the dark slate on a dark window, the
    // neutral pill on a light one, keep their outline.
    c.badge(look.text, look.background, look.color,
            {.border = markEdge(c.theme(), look.background, c.theme().background)});
}

void emptyState(ui::Ctx& c, const ui::Theme& t, std::string_view title, std::string_view hint) {
    // Fills the room left and centres the block in it.
    c.column({.fill = true, .gap = 6, .padding = 20, .center = true}, [&] {
        c.text(title, ui::styled(t.subheading));
        if (!hint.empty())
            c.text(hint, ui::styled(t.detail, {.color = t.muted, .centerText = true}));
    });
}

}  // namespace meshdeck
