/*
 * Works on UTF-8 text held in string views: splitting and trimming, changing and comparing case,
 * finding grapheme and word boundaries, clipping to a limit, and replacing or masking parts of a
 * text. What needs whole code points goes through decodeAt, which turns a bad byte into a one-byte
 * step, so the scanning loops move on through malformed input. Clipping, the bidi scan and masking
 * compare bytes directly, relying on how UTF-8 marks lead and continuation bytes. Offsets taken
 * and returned are byte offsets, not character counts. The functions share no mutable state, but
 * the views from splitLines and trimSpace point into the caller's text, which has to outlive them.
 */
#include "platform/text.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace meshdeck {
namespace {

struct Decoded {
    utf8proc_int32_t cp;  // -1 when the bytes are not valid UTF-8
    std::size_t len;
};

// Decodes one code point at `i`, which must not exceed s.size(). `len` is at least 1 even on
// failure or at the end of the text, so a loop adding it cannot stall.
Decoded decodeAt(std::string_view s, std::size_t i) {
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n <= 0) return {-1, 1};
    return {cp, static_cast<std::size_t>(n)};
}

// Below U+0100 the switch is the whole answer, which spares the category lookup for Latin text;
// above it the Unicode separator categories decide, so U+3000 counts as a space.
bool isSpace(utf8proc_int32_t cp) {
    switch (cp) {
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
        case ' ':
        case 0x85:
        case 0xA0:
            return true;
        default:
            break;
    }
    if (cp < 0x100) return false;
    auto cat = utf8proc_category(cp);
    return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL ||
           cat == UTF8PROC_CATEGORY_ZP;
}

// The start of the UTF-8 sequence that ends just before `end`, or end-1 when invalid.
std::size_t previousStart(std::string_view s, std::size_t end) {
    // `end` must be above 0. The walk goes back over at most three continuation bytes, since a
    // sequence has four bytes at most; the decoded length must then reach exactly to `end`, or the
    // last byte is taken alone.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
        --start;
    if (decodeAt(s, start).len == end - start) return start;
    return end - 1;
}

void appendUtf8(std::string& out, utf8proc_int32_t cp) {
    utf8proc_uint8_t buf[4];
    auto n = utf8proc_encode_char(cp, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

}  // namespace

// A final newline adds no empty line: "a\n" gives just "a", while "a\n\nb" gives "a", "" and "b".
// Empty text gives no lines, and a '\r' before the newline stays in its line.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == text.npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

// An invalid byte counts as text and stops the trimming on either side. The second loop stops at
// `b`, so a text of spaces alone gives an empty view.
std::string_view trimSpace(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size()) {
        auto d = decodeAt(s, b);
        if (d.cp < 0 || !isSpace(d.cp)) break;
        b += d.len;
    }
    std::size_t e = s.size();
    while (e > b) {
        std::size_t start = previousStart(s, e);
        auto d = decodeAt(s, start);
        if (d.cp < 0 || start + d.len != e || !isSpace(d.cp)) break;
        e = start;
    }
    return s.substr(b, e - b);
}

// Digits, punctuation and empty text pass; only capitals and bytes from 0x80 up fail.
bool isLowerAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && (c < 'A' || c > 'Z');
    });
}

std::string toLower(std::string_view s) {
    // Plain ASCII, the common case (a tailnet's host names, sorted at every poll), letter by
    // letter in one pass.
    if (std::all_of(s.begin(), s.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto d = decodeAt(s, i);
        if (d.cp < 0) {
            // An invalid byte is copied unchanged, so malformed text keeps its bytes.
            out.push_back(s[i]);
        } else if (d.cp < 0x80) {
            char c = s[i];
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        } else {
            // The lower-case form may take a different number of bytes, so the reserved size is
            // only an estimate: U+212A (three bytes) becomes "k".
            appendUtf8(out, utf8proc_tolower(d.cp));
        }
        i += d.len;
    }
    return out;
}

// Compares without allocating, one code point against one. Full folding such as "ß" to "ss" is
// therefore not applied here, unlike in foldCase.
bool equalFold(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (ca < 0x80 && cb < 0x80) {  // the common case: plain ASCII
            // ASCII letters differ in case only by bit 0x20, but so do some symbols: '[' (0x5B)
            // and '{' (0x7B) agree once the bit is set, and the range check keeps them unequal.
            if (ca != cb && ((ca | 0x20) != (cb | 0x20) || (ca | 0x20) < 'a' || (ca | 0x20) > 'z'))
                return false;
            ++i;
            ++j;
            continue;
        }
        auto x = decodeAt(a, i);
        auto y = decodeAt(b, j);
        if (x.cp < 0 || y.cp < 0) {
            // An invalid byte equals only the same invalid byte; against a valid character the
            // comparison fails, because just one `cp` is -1.
            if (x.cp != y.cp || a[i] != b[j]) return false;
        } else if (x.cp != y.cp && utf8proc_tolower(x.cp) != utf8proc_tolower(y.cp)) {
            return false;
        }
        // The offsets advance separately because equal characters may differ in length, as U+212A
        // (three bytes) and "k" (one) do.
        i += x.len;
        j += y.len;
    }
    return i == a.size() && j == b.size();
}

// Gives a key for comparing texts: full case folding, then canonical composition, so "ß" becomes
// "ss" and "e" followed by U+0301 equals the single character "é".
std::string foldCase(std::string_view s) {
    utf8proc_uint8_t* out = nullptr;
    auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                          static_cast<utf8proc_ssize_t>(s.size()), &out,
                          static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_COMPOSE));
    if (n < 0) return toLower(s);  // not valid UTF-8
    std::string folded(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
    // utf8proc_map allocates the result with malloc and leaves it to the caller, hence free once
    // the bytes are copied.
    std::free(out);
    return folded;
}

namespace {

// Calls `at` with each offset after `from` where a grapheme cluster starts, and with the
// end, until it answers false. `from` is taken as a cluster's start.
template <class At>
void eachGraphemeAfter(std::string_view s, std::size_t from, At at) {
    // `state` must last across the whole walk: rules such as pairing regional indicators into
    // flags depend on more than the two neighbouring code points.
    utf8proc_int32_t state = 0, prev = -1;
    for (std::size_t i = from; i < s.size();) {
        auto d = decodeAt(s, i);
        // An invalid byte on either side never joins, so it forms a cluster of its own.
        const bool joins =
            prev >= 0 && d.cp >= 0 && !utf8proc_grapheme_break_stateful(prev, d.cp, &state);
        if (i > from && !joins && !at(i)) return;
        prev = d.cp;
        i += d.len;
    }
    at(s.size());
}

bool isWordChar(utf8proc_int32_t cp) {
    if (cp < 0) return false;
    if (cp == '_') return true;
    switch (utf8proc_category(cp)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_MC:
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The result starts with 0 and ends with s.size(): "e", U+0301, "x" gives 0, 3, 4. For empty text
// the walk reports 0 again, and the comparison drops it, leaving a single 0.
std::vector<std::size_t> graphemeBoundaries(std::string_view s) {
    std::vector<std::size_t> starts{0};
    eachGraphemeAfter(s, 0, [&](std::size_t at) {
        if (at > starts.back()) starts.push_back(at);
        return true;
    });
    return starts;
}

std::size_t nextGrapheme(std::string_view s, std::size_t pos) {
    // Only the cluster at `pos` is read: walking a text costs its length, not its square.
    if (pos >= s.size()) return s.size();
    std::size_t next = s.size();
    eachGraphemeAfter(s, pos, [&](std::size_t at) {
        next = at;
        return false;
    });
    return next;
}

std::size_t previousGrapheme(std::string_view s, std::size_t pos) {
    // A cluster's start depends on what comes before it (a run of flags), so the text is
    // read from its start up to `pos`.
    std::size_t before = 0;
    eachGraphemeAfter(s.substr(0, std::min(pos, s.size())), 0, [&](std::size_t at) {
        if (at < pos) before = at;
        return at < pos;
    });
    return before;
}

// Skips what is not a word, then runs to the end of the word: in "  foo bar" position 0 leads to
// 5. Each cluster is judged by its first code point, so a combining mark does not split a word.
std::size_t nextWordEnd(std::string_view s, std::size_t pos) {
    pos = std::min(pos, s.size());
    bool inWord = false;
    while (pos < s.size()) {
        auto d = decodeAt(s, pos);
        bool word = isWordChar(d.cp);
        if (inWord && !word) break;
        inWord |= word;
        pos = nextGrapheme(s, pos);
    }
    return pos;
}

std::size_t previousWordStart(std::string_view s, std::size_t pos) {
    pos = std::min(pos, s.size());
    // The boundaries are gathered once, as calling previousGrapheme for each step would read the
    // text from its start every time.
    const std::vector<std::size_t> starts = graphemeBoundaries(s.substr(0, pos));
    bool inWord = false;
    // Mirrors nextWordEnd: from the end of "foo bar " (8) it passes the space, then "bar", and
    // stops at 4 on meeting the space before it. With `pos` 0 there is one boundary and the loop
    // does not run.
    for (std::size_t k = starts.size() - 1; k > 0; --k) {  // starts.back() is pos itself
        const std::size_t before = starts[k - 1];
        bool word = isWordChar(decodeAt(s, before).cp);
        if (inWord && !word) break;
        inWord |= word;
        pos = before;
    }
    return pos;
}

// Each invalid byte becomes its own U+FFFD, so a sequence cut to two bytes gives two of them, and
// the result can outgrow the reserved size.
std::string validUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decodeAt(s, i);
        if (d.cp < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(s.substr(i, d.len));
        i += d.len;
    }
    return out;
}

bool hasControlChar(std::string_view s) {
    // The bytes are read as unsigned because, where char is signed, those from 0x80 up would be
    // negative and pass for controls. Tab and newline count as controls here.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

std::string controlCharText(std::string_view source) {
    return "the credential from " + std::string(source) + " holds a control character; not sent";
}

// The limit includes the three bytes of the ellipsis, and a text too long for a limit below 3
// gives "". With limit 5, "aéééé" starts with `end` at 2, inside the first "é", steps back to 1
// and gives "a…".
std::string clipText(std::string_view s, std::size_t maxBytes) {
    static constexpr std::string_view kEllipsis = "…";
    if (s.size() <= maxBytes) return std::string(s);
    if (maxBytes < kEllipsis.size()) return "";
    std::size_t end = maxBytes - kEllipsis.size();
    // Step back over continuation bytes so that no character is cut in two.
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    std::string out(s.substr(0, end));
    out += kEllipsis;
    return out;
}

// Counts code points by skipping continuation bytes, with the ellipsis as one of them: for limit
// 3, "abc" stays whole and "abcd" becomes "ab…". The cut waits for character maxChars + 1, since
// only then is the text known to be too long.
std::string clipChars(std::string_view s, std::size_t maxChars) {
    if (maxChars == 0) return "";
    std::size_t chars = 0, keep = 0;  // `keep`: where character number maxChars starts
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (++chars == maxChars) keep = i;
        if (chars > maxChars) return std::string(s.substr(0, keep)) + "…";
    }
    return std::string(s);
}

namespace {

// The length of the bidi control starting at `i` (its UTF-8 bytes), else 0.
std::size_t bidiControlAt(std::string_view s, std::size_t i) {
    // Reading past the end gives 0, which matches none of the bytes tested, so a sequence cut
    // short at the end is not taken for a control.
    const auto at = [&](std::size_t k) {
        return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u;
    };
    if (at(i) == 0xD8 && at(i + 1) == 0x9C) return 2;  // U+061C
    if (at(i) != 0xE2) return 0;
    const unsigned b1 = at(i + 1), b2 = at(i + 2);
    // These are U+200E, U+200F and U+202A to U+202E; the next test covers U+2066 to U+2069.
    if (b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) return 3;
    if (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9) return 3;
    return 0;
}

}  // namespace

bool hasBidiControl(std::string_view s) {
    // Stepping by bytes gives no false match inside a valid character, as 0xD8 and 0xE2 are lead
    // bytes and never continuation bytes.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (bidiControlAt(s, i)) return true;
    return false;
}

std::string stripBidiControls(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (const std::size_t n = bidiControlAt(s, i)) {
            i += n;
            continue;
        }
        out.push_back(s[i++]);
    }
    return out;
}

std::string singleLineText(std::string_view s) {
    std::string out = stripBidiControls(s);
    for (std::size_t at = 0; (at = out.find("\xE2\x80", at)) != std::string::npos;) {
        // U+2028 and U+2029, the Unicode line and paragraph separators, each become one space.
        // Other characters starting with the same two bytes, such as dashes and curly quotes, are
        // kept.
        if (at + 2 < out.size() && (out[at + 2] == '\xA8' || out[at + 2] == '\xA9'))
            out.replace(at, 3, " ");
        ++at;
    }
    return out;
}

namespace {

// `s` with the start of a secret that a cut ("…", which more text may follow) ends in
// masked: a text cut to its limit before it was masked may end inside one.
std::string maskCutSecrets(std::string_view s, std::initializer_list<std::string_view> secrets) {
    static constexpr std::string_view kCut = "…";
    std::string out;
    std::size_t done = 0;
    for (std::size_t at = s.find(kCut); at != s.npos; at = s.find(kCut, at + kCut.size())) {
        // Only the text since the previous cut is examined. If "abcdefghij" is a secret and 8 is
        // not below kMinMaskedSecret, "key abcdefgh…" becomes "key •••…".
        const std::string_view before = s.substr(done, at - done);
        std::size_t cut = 0;  // the longest start of a secret that `before` ends in
        for (std::string_view secret : secrets)
            for (std::size_t k = std::min(secret.size(), before.size()); k >= kMinMaskedSecret; --k)
                if (before.ends_with(secret.substr(0, k))) {
                    cut = std::max(cut, k);
                    break;
                }
        out.append(before.substr(0, before.size() - cut)).append(cut ? "•••" : "").append(kCut);
        done = at + kCut.size();
    }
    return out.append(s.substr(done));
}

}  // namespace

std::string maskSecrets(std::string_view s, std::initializer_list<std::string_view> secrets) {
    std::string out;
    std::size_t from = 0;
    for (;;) {
        // The first secret to occur, the longest of those that start there.
        std::size_t at = std::string_view::npos, len = 0;
        for (std::string_view secret : secrets) {
            if (secret.size() < kMinMaskedSecret) continue;
            const std::size_t found = s.find(secret, from);
            // On a tie the longer secret wins; masking "abcdefgh" where "abcdefghij" stands would
            // leave "ij" readable.
            if (found < at || (found == at && found != s.npos && secret.size() > len)) {
                at = found;
                len = secret.size();
            }
        }
        if (at == s.npos) break;
        out.append(s.substr(from, at - from)).append("•••");
        // The search resumes after the masked secret in `s`, so the inserted mask is never
        // searched itself.
        from = at + len;
    }
    out.append(s.substr(from));
    // Runs last, on text whose whole secrets are already masked, to catch beginnings of secrets
    // that the search above cannot match.
    return maskCutSecrets(out, secrets);
}

}  // namespace meshdeck
