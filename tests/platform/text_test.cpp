#include "platform/text.h"

#include <gtest/gtest.h>

namespace meshdeck {
namespace {

TEST(Text, TrimSpaceRemovesUnicodeWhiteSpaceOnly) {
    struct Case {
        std::string in, want;
    } cases[] = {
        {"", ""},
        {" \t\r\n\v\f x y \n", "x y"},
        {"\u00a0token\u3000", "token"},                        // no-break and ideographic space
        {"\u2028a\u2029", "a"},                                // line and paragraph separators
        {"\u200bzero-width\u200b", "\u200bzero-width\u200b"},  // not white space
        {"\xff \xfe", "\xff \xfe"},                            // invalid UTF-8 is not space
        {" \xc3", "\xc3"},                                     // a cut sequence stays
        {"   ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(trimSpace(c.in), c.want) << c.in;
}

TEST(Text, LowerCasingAndFolding) {
    EXPECT_EQ(toLower("Alpha2 ÄÖÜ ΣΑΣ"), "alpha2 äöü σασ");
    EXPECT_EQ(toLower("中文 MiXeD"), "中文 mixed");
    EXPECT_EQ(toLower("a\xff"
                      "B"),
              "a\xff"
              "b");
    EXPECT_TRUE(equalFold("HostName", "hostname"));
    EXPECT_TRUE(equalFold("ÄBC", "äbc"));
    EXPECT_FALSE(equalFold("HostName", "HostNames"));
    EXPECT_FALSE(equalFold("a", "b"));
}

TEST(Text, ClippingKeepsWholeCharactersAndMarksTheCut) {
    struct Case {
        std::string in;
        std::size_t max;
        std::string bytes, chars;  // clipText and clipChars of `in` at `max`
    } cases[] = {
        {"short", 5, "short", "short"},     {"abcdef", 5, "ab…", "abcd…"},
        {"错误信息", 7, "错…", "错误信息"},  // 12 bytes, 4 characters
        {"错误信息", 3, "…", "错误…"},      {"错误信息", 2, "", "错…"},
        {"a错误", 6, "a…", "a错误"},        {"", 0, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clipText(c.in, c.max), c.bytes) << c.in << " " << c.max;
        EXPECT_EQ(clipChars(c.in, c.max), c.chars) << c.in << " " << c.max;
    }
    std::string long_ = "stats: " + std::string(1 << 20, 'x');
    EXPECT_EQ(clipError(long_).size(), kMaxErrorText);
    EXPECT_EQ(clipError("Website not found"), "Website not found");
}

}  // namespace
}  // namespace meshdeck
