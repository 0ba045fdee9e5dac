/*
 * Checks the mark and the colours that go with each tone. The value 7 lies outside the named tones
 * and stands for an unknown one, which has to fall back to the neutral look; a bad card shares the
 * neutral background and differs in its badge.
 */
#include "views/health.h"

#include <gtest/gtest.h>

namespace meshdeck {
namespace {

TEST(Health, TonesColoursAndMarks) {
    EXPECT_EQ(healthMark(toneOK), "✓");
    EXPECT_EQ(healthMark(toneWarn), "!");
    EXPECT_EQ(healthMark(toneBad), "×");
    EXPECT_EQ(healthMark(static_cast<healthTone>(7)), "·");
    EXPECT_EQ(withHealthMark(toneOK, "OK"), "✓ OK");
    auto bad = healthColors(toneBad), neutral = healthColors(static_cast<healthTone>(7));
    EXPECT_EQ(bad.card, neutral.card);  // both #F1F5F9
    EXPECT_EQ(bad.badge.rgb(), 0x1E293Bu);
    EXPECT_EQ(bad.badgeText.rgb(), 0xFFFFFFu);
    EXPECT_EQ(neutral.badge.rgb(), 0xF1F5F9u);
    EXPECT_EQ(neutral.badgeText.rgb(), 0x0F172Au);
    EXPECT_EQ(healthColors(toneOK).card.rgb(), 0xEFF6FFu);
    EXPECT_EQ(healthColors(toneWarn).card.rgb(), 0xFFFBEBu);
}

}  // namespace
}  // namespace meshdeck
