/*
 * Checks the tone and three texts computed for a card against one named row of expected values.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "views/health.h"

namespace meshdeck::testing {

// What a card's rules should give for one snapshot.
struct CardCase {
    const char* name;
    healthTone tone;
    std::string label, summary, sub;
};

inline void expectCard(const CardCase& want, healthTone tone, const std::string& label,
                       const std::string& summary, const std::string& sub) {
    // EXPECT rather than ASSERT, so one mismatch still lets the other fields be compared; the
    // row's name identifies the failure.
    EXPECT_EQ(tone, want.tone) << want.name;
    EXPECT_EQ(label, want.label) << want.name;
    EXPECT_EQ(summary, want.summary) << want.name;
    EXPECT_EQ(sub, want.sub) << want.name;
}

}  // namespace meshdeck::testing
