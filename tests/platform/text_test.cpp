/*
 * Holds the text helpers to tables of literal inputs and expected results: trimming, line
 * splitting, case mapping, caret movement, clipping, cleaning to a single line and masking. The
 * tests share no state and need no order. Results are compared byte for byte, so cut or invalid
 * UTF-8 has to come out exactly as written here. Offsets and sizes count bytes, except the limit
 * given to clipChars, which counts characters.
 */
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
    // The table rows carry no names, so the input is printed to tell which one failed.
    for (const auto& c : cases) EXPECT_EQ(trimSpace(c.in), c.want) << c.in;
}

// A newline ends a line instead of separating two: a trailing one adds no empty last line, while
// two in a row leave an empty line between them.
TEST(Text, SplitLines) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(splitLines(""), V{});
    EXPECT_EQ(splitLines("a\nb"), (V{"a", "b"}));
    EXPECT_EQ(splitLines("a\n\nb\n"), (V{"a", "", "b"}));
    // One newline is one empty line, whereas the empty text above has no line at all.
    EXPECT_EQ(splitLines("\n"), V{""});
    EXPECT_EQ(splitLines("a\r\n"), V{"a\r"});  // a line's own bytes stay
}

TEST(Text, LowerCasingAndFolding) {
    // The closing capital sigma becomes σ, not the word-final ς, so a letter's place in its word
    // plays no part.
    EXPECT_EQ(toLower("Alpha2 ÄÖÜ ΣΑΣ"), "alpha2 äöü σασ");
    EXPECT_EQ(toLower("中文 MiXeD"), "中文 mixed");
    // The literal is split because a hex escape swallows all hex digits that follow, and B is one
    // of them.
    EXPECT_EQ(toLower("a\xff"
                      "B"),
              "a\xff"
              "b");
    // What toLower would give back unchanged; beyond ASCII it is not looked into.
    for (std::string_view same : {"", "host-42.tail1234", "a-z_0-9@[`{"})
        EXPECT_TRUE(isLowerAscii(same) && toLower(same) == same) << same;
    // "émile" is lower case already and still refused: false here means "not known to be
    // lower-case ASCII", not "has capitals".
    for (std::string_view other : {"Host", "hostZ", "émile", "\xff"})
        EXPECT_FALSE(isLowerAscii(other)) << other;
    EXPECT_TRUE(equalFold("HostName", "hostname"));
    EXPECT_TRUE(equalFold("ÄBC", "äbc"));
    EXPECT_FALSE(equalFold("HostName", "HostNames"));
    EXPECT_FALSE(equalFold("a", "b"));
}

TEST(Text, FoldingFindsTextsWithoutRegardToCase) {
    EXPECT_EQ(foldCase("Build-BOX"), "build-box");
    // ß folds to two letters, so character positions in the folded text need not match those in
    // the original.
    EXPECT_EQ(foldCase("Straße ΣΑΣ"), "strasse σασ");
    EXPECT_EQ(foldCase("中文"), "中文");
    EXPECT_EQ(foldCase("A\xff"), "a\xff");  // invalid UTF-8: lower-cased byte by byte
}

TEST(Text, CaretMovesByGraphemeAndWord) {
    const std::string accent = "e\u0301";             // e and a combining acute: one character
    const std::string flag = "\U0001F1E8\U0001F1F3";  // a regional-indicator pair
    // The boundaries in bytes are 0, 1, 4, 12 and 15: one for "a", three for the accented e, eight
    // for the flag, three for the last character.
    const std::string s = "a" + accent + flag + "中";
    EXPECT_EQ(nextGrapheme(s, 0), 1u);
    EXPECT_EQ(nextGrapheme(s, 1), 1 + accent.size());
    EXPECT_EQ(nextGrapheme(s, 1 + accent.size()), 1 + accent.size() + flag.size());
    EXPECT_EQ(previousGrapheme(s, s.size()), s.size() - std::string("中").size());
    EXPECT_EQ(previousGrapheme(s, 1 + accent.size() + flag.size()), 1 + accent.size());
    EXPECT_EQ(nextGrapheme(s, s.size()), s.size());
    EXPECT_EQ(previousGrapheme(s, 0), 0u);

    // Letters, digits and the underscore make up a word; the hyphen, the dot and blanks do not,
    // and are crossed on the way to the next word.
    const std::string words = "build-box  web_01.example";
    EXPECT_EQ(nextWordEnd(words, 0), 5u);                    // "build"
    EXPECT_EQ(nextWordEnd(words, 5), 9u);                    // "-box"
    EXPECT_EQ(nextWordEnd(words, 9), 17u);                   // "  web_01"
    EXPECT_EQ(previousWordStart(words, words.size()), 18u);  // "example"
    EXPECT_EQ(previousWordStart(words, 11), 6u);             // back over the blanks to "box"
    EXPECT_EQ(previousWordStart(words, 0), 0u);
}

TEST(Text, ClippingKeepsWholeCharactersAndMarksTheCut) {
    struct Case {
        std::string in;
        std::size_t max;
        // Both limits include the mark. "abcdef" at 5 bytes leaves 2 beside the three-byte "…",
        // giving "ab…"; at 5 characters it leaves 4. Where not even the mark fits, as at 2 bytes,
        // clipText gives nothing.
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
    // The filler is one byte per character, so the cut can fall anywhere and the result fills the
    // limit exactly.
    std::string long_ = "stats: " + std::string(1 << 20, 'x');
    EXPECT_EQ(clipError(long_).size(), kMaxErrorText);
    EXPECT_EQ(clipError("Website not found"), "Website not found");
}

TEST(Text, ASingleLineHasNoBidiControlsNorUnicodeLineEnds) {
    struct Case {
        std::string in, want;
    } cases[] = {
        {"\u202aa\u202bb\u202cc\u202dd\u202ee", "abcde"},  // embeddings and overrides
        {"\u2066a\u2067b\u2068c\u2069", "abc"},            // isolates
        {"\u200ea\u200fb\u061c", "ab"},                    // marks
        {"one\u2028two\u2029three", "one two three"},      // separators: blanks
        {"\u2027\u2030\u200b", "\u2027\u2030\u200b"},      // their neighbours stay
        {"cut \xE2\x80", "cut \xE2\x80"},                  // a cut sequence stays
        {"\xE2\u2028", "\xE2 "},
    };
    // In the last row a stray lead byte stands right before a whole separator that begins with the
    // same byte: the stray one stays, and the separator must still be found and turned into a
    // blank.
    for (const auto& c : cases) EXPECT_EQ(singleLineText(c.in), c.want) << c.in;
}

TEST(Text, SecretsAreMaskedWhereverTheyOccurUnlessTooShortToTell) {
    struct Case {
        std::string in;
        std::initializer_list<std::string_view> secrets;
        std::string want;
    } cases[] = {
        {"bad token cf-0123456789 (cf-0123456789)", {"cf-0123456789"}, "bad token ••• (•••)"},
        {"cf-0123456789cf-0123456789", {"cf-0123456789"}, "••••••"},
        {"12345678 and 1234567", {"12345678", "1234567"}, "••• and 1234567"},  // 8 at least
        {"admin: wrong password for admin", {"admin"}, "admin: wrong password for admin"},
        {"abcdefghij", {"abcdefgh", "abcdefghij"}, "•••"},  // the longest where both start
        {"xx-abcdefgh-yy", {"", "abcdefgh-yy", "xx-abcdefgh"}, "•••-yy"},  // the first
        {"nothing here", {"secret-token"}, "nothing here"},
        {"", {"secret-token"}, ""},
        {"bad token cf-012345…", {"cf-0123456789"}, "bad token •••…"},    // cut inside it
        {"bad token cf-0123…", {"cf-0123456789"}, "bad token cf-0123…"},  // too little to tell
        {"cf-0123456789 and cf-0123456…", {"cf-0123456789"}, "••• and •••…"},
        {"workers: cf-012345678… (need Workers)",
         {"cf-0123456789"},
         "workers: •••… (need Workers)"},
    };
    // A secret cut off by "…" is masked once 8 of its bytes are left: "cf-012345" has 9 and goes,
    // "cf-0123" has 7 and stays.
    for (const auto& c : cases) EXPECT_EQ(maskSecrets(c.in, c.secrets), c.want) << c.in;
}

}  // namespace
}  // namespace meshdeck
