/*
 * Orders the health tones and gives each its mark and name. Every lookup by tone first passes
 * through normalise, so a value outside the three known tones is treated as neutral throughout.
 */
#include "verdict/tone.h"

namespace meshdeck {

namespace {

healthTone normalise(healthTone t) {
    return t == toneOK || t == toneWarn || t == toneBad ? t : toneNeutral;
}

}  // namespace

int toneRank(healthTone tone) {
    switch (normalise(tone)) {
        case toneBad:
            return 3;
        case toneWarn:
            return 2;
        case toneOK:
            return 1;
        default:
            return 0;
    }
}

// On equal rank the first argument is kept, so folding a list holds on to the earliest of the
// worst. The chosen value is returned as given, not normalised.
healthTone worseTone(healthTone a, healthTone b) {
    return toneRank(b) > toneRank(a) ? b : a;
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

std::string_view toneName(healthTone tone) {
    switch (normalise(tone)) {
        case toneOK:
            return "ok";
        case toneWarn:
            return "warning";
        case toneBad:
            return "failed";
        default:
            return "unknown";
    }
}

std::string verdictWord(bool notConfigured, bool failed) {
    // Comes before the failure test, so a service that is not configured never reads as an error.
    if (notConfigured) return "未配置";
    if (failed) return "Error";
    return "OK";
}

}  // namespace meshdeck
