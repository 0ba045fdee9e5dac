#pragma once

#include <chrono>
#include <string_view>

#include "platform/clock.h"

#include "ui/element.h"
#include "views/health.h"

namespace meshdeck {

// A 12 × 12 mark whose colour and rounding follow the tone.
void statusMark(ui::Ctx& c, const ui::Theme& t, healthTone tone);

// One clickable card of the overview; the caller asks the result whether it was clicked.
// `stale`, when not empty, is one more line under the sub-line, in the warning colour.
ui::Ref healthCard(ui::Ctx& c, const ui::Theme& t, std::string_view key, std::string_view title,
                   healthTone tone, std::string_view label, std::string_view summary,
                   std::string_view sub, std::string_view stale = {});

// A detail screen's last line: its polling text ("auto 5s") and, right-aligned, the shown
// snapshot's age, muted, or in the warning colour once stale.
void freshnessRow(ui::Ctx& c, const ui::Theme& t, std::string_view autoText, const Time& fetchedAt,
                  std::chrono::seconds period, const Time& since = {});

// The line that names a credential file others can read and its fix, in the warning
// colour; nothing when `warning` is empty.
void fileWarningLine(ui::Ctx& c, const ui::Theme& t, std::string_view warning);

// A pill badge reading the tone's mark and the word, on the tone's badge colours.
void toneBadge(ui::Ctx& c, healthTone tone, std::string_view word);

// The block a list shows after its rows: a bold title and an optional hint.
void emptyState(ui::Ctx& c, const ui::Theme& t, std::string_view title, std::string_view hint);

}  // namespace meshdeck
