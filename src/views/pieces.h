#pragma once

#include <string_view>

#include "ui/element.h"
#include "views/health.h"

namespace meshdeck {

// A 12 × 12 mark whose colour and rounding follow the tone.
void statusMark(ui::Ctx& c, const ui::Theme& t, healthTone tone);

// One clickable card of the overview; the caller asks the result whether it was clicked.
ui::Ref healthCard(ui::Ctx& c, const ui::Theme& t, std::string_view key, std::string_view title,
                   healthTone tone, std::string_view label, std::string_view summary,
                   std::string_view sub);

// A pill badge reading the tone's mark and the word, on the tone's badge colours.
void toneBadge(ui::Ctx& c, healthTone tone, std::string_view word);

// The block a list shows after its rows: a bold title and an optional hint.
void emptyState(ui::Ctx& c, const ui::Theme& t, std::string_view title, std::string_view hint);

}  // namespace meshdeck
