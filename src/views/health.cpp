/*
 * Maps a health tone to the colours and text it is drawn with. toneBadgeLook takes its colours
 * from healthColors and its text from withHealthMark, so a badge's mark and colours follow the
 * same tone.
 */
#include "views/health.h"

namespace meshdeck {
healthTriple healthColors(healthTone tone) {
    switch (tone) {
        case toneOK:
            return {ui::Color::hex(0xEFF6FF), kOKStrong, kOnStrong};
        case toneWarn:
            return {ui::Color::hex(0xFFFBEB), kWarnStrong, kOnStrong};
        case toneBad:
            return {ui::Color::hex(0xF1F5F9), kBadStrong, kOnStrong};
        // toneNeutral lands here with any int outside the named tones, so an unexpected value is
        // drawn as neutral.
        default:
            return {ui::Color::hex(0xF1F5F9), kNeutralStrong, kOnNeutral};
    }
}

ui::Color toneMarkColor(const ui::Theme& t, healthTone tone) {
    switch (tone) {
        case toneOK:
            return t.okMark;
        case toneWarn:
            return t.warnMark;
        case toneBad:
            return t.badMark;
        default:
            return t.muted;
    }
}

badgeLook toneBadgeLook(healthTone tone, std::string_view word) {
    healthTriple colors = healthColors(tone);
    return {withHealthMark(tone, word), colors.badge, colors.badgeText};
}

}  // namespace meshdeck
