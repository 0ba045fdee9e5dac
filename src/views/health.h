#pragma once

#include <string>
#include <string_view>

#include "cloudflare/snapshot.h"
#include "status/snapshot.h"
#include "ui/style.h"
#include "umami/snapshot.h"

namespace meshdeck {

// The four-step health scale shared by every card and badge. Any other value counts as
// neutral.
enum healthTone : int { toneOK = 0, toneWarn = 1, toneBad = 2, toneNeutral = 3 };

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

healthTriple healthColors(healthTone tone);
std::string healthMark(healthTone tone);
std::string withHealthMark(healthTone tone, std::string_view word);

healthTone tsHealth(const statusSnapshot& s);
std::string formatBackendState(std::string_view state);
std::string tsHealthLabel(const statusSnapshot& s);
std::string tsSummary(const statusSnapshot& s);
std::string tsSub(const statusSnapshot& s);

healthTone cfHealth(const cfSnapshot& s);
std::string cfHealthWord(const cfSnapshot& s);
std::string cfHealthLabel(const cfSnapshot& s);
std::string cfSummary(const cfSnapshot& s);
std::string cfSub(const cfSnapshot& s);

healthTone umHealth(const umamiSnapshot& s);
std::string umHealthWord(const umamiSnapshot& s);
std::string umHealthLabel(const umamiSnapshot& s);
std::string umSummary(const umamiSnapshot& s);
std::string umSub(const umamiSnapshot& s);

}  // namespace meshdeck
