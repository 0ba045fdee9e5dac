#pragma once

#include <string>
#include <string_view>

#include "ui/style.h"
#include "verdict/tone.h"

namespace meshdeck {

struct healthTriple {
    ui::Color card, badge, badgeText;
};

// Fixed colours that do not follow the theme: healthy is blue, attention amber, failed
// dark slate.
inline constexpr ui::Color kOKStrong = ui::Color::hex(0x1D4ED8);
inline constexpr ui::Color kWarnStrong = ui::Color::hex(0xB45309);
inline constexpr ui::Color kBadStrong = ui::Color::hex(0x1E293B);
inline constexpr ui::Color kNeutralStrong = ui::Color::hex(0xF1F5F9);
inline constexpr ui::Color kOnStrong = ui::Color::hex(0xFFFFFF);
inline constexpr ui::Color kOnNeutral = ui::Color::hex(0x0F172A);

// The tones' colours; any tone but the three counts as neutral.
healthTriple healthColors(healthTone tone);

// A pill badge's text and colours.
struct badgeLook {
    std::string text;
    ui::Color background, color;
};
// The tone's mark and the word, on the tone's badge colours.
badgeLook toneBadgeLook(healthTone tone, std::string_view word);

// The tone's colour for a mark drawn on the theme's window (not on a card's fixed tint): a
// strip's segment, a chart's bar. Neutral is the theme's muted colour, as a status mark's.
ui::Color toneMarkColor(const ui::Theme& t, healthTone tone);

}  // namespace meshdeck
