#pragma once

#include <gtest/gtest.h>

#include <string>

#include "verdict/verdict.h"

namespace meshdeck::testing {

// What a card's verdict should give for one snapshot.
struct CardCase {
    const char* name;
    healthTone tone;
    std::string label, summary, sub;
};

inline void expectCard(const CardCase& want, const verdict& v) {
    EXPECT_EQ(v.tone, want.tone) << want.name;
    EXPECT_EQ(v.label, want.label) << want.name;
    EXPECT_EQ(v.summary, want.summary) << want.name;
    EXPECT_EQ(v.sub, want.sub) << want.name;
}

}  // namespace meshdeck::testing
