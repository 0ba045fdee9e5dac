#pragma once

#include <string>
#include <string_view>

namespace meshdeck {

// The four-step health scale shared by every card, badge, notification, history run and
// monitoring report. Any other value counts as neutral.
enum healthTone : int { toneOK = 0, toneWarn = 1, toneBad = 2, toneNeutral = 3 };

// How bad a tone is: failed over attention over healthy over neutral (nothing known).
int toneRank(healthTone tone);
// The worse of two tones by that ranking.
healthTone worseTone(healthTone a, healthTone b);

// An incident is what history lists: a stretch of failed or attention.
constexpr bool isIncident(healthTone tone) {
    return tone == toneBad || tone == toneWarn;
}

// "✓", "!", "×", "·"; and the label, mark, blank and word: "✓ Connected".
std::string healthMark(healthTone tone);
std::string withHealthMark(healthTone tone, std::string_view word);
// "ok", "warning", "failed", "unknown": the tone as the metrics, the check and the history
// export name it.
std::string_view toneName(healthTone tone);

// The word of a service that needs configuring: "未配置" before it is, "Error" when its
// reading failed, else "OK".
std::string verdictWord(bool notConfigured, bool failed);

}  // namespace meshdeck
