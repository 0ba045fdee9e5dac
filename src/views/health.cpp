#include "views/health.h"

namespace meshdeck {
namespace {

healthTone normalise(healthTone t) {
    return t == toneOK || t == toneWarn || t == toneBad ? t : toneNeutral;
}

}  // namespace

healthTriple healthColors(healthTone tone) {
    switch (normalise(tone)) {
        case toneOK:
            return {ui::Color::hex(0xEFF6FF), kOKStrong, kOnStrong};
        case toneWarn:
            return {ui::Color::hex(0xFFFBEB), kWarnStrong, kOnStrong};
        case toneBad:
            return {ui::Color::hex(0xF1F5F9), kBadStrong, kOnStrong};
        default:
            return {ui::Color::hex(0xF1F5F9), kNeutralStrong, kOnNeutral};
    }
}

std::string healthMark(healthTone tone) {
    switch (normalise(tone)) {
        case toneOK:
            return "✓";
        case toneWarn:
            return "!";
        case toneBad:
            return "×";
        default:
            return "·";
    }
}

std::string withHealthMark(healthTone tone, std::string_view word) {
    return healthMark(tone) + " " + std::string(word);
}

std::string verdictWord(bool notConfigured, bool failed) {
    if (notConfigured) return "未配置";
    if (failed) return "Error";
    return "OK";
}

badgeLook toneBadgeLook(healthTone tone, std::string_view word) {
    healthTriple colors = healthColors(tone);
    return {withHealthMark(tone, word), colors.badge, colors.badgeText};
}

}  // namespace meshdeck
