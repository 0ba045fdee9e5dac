#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace meshdeck {

// Removes leading and trailing Unicode white space (blank, tab, line ends, vertical tab,
// form feed, NEL, no-break space and the Unicode separator categories). Bytes that are
// not valid UTF-8 count as non-space.
std::string_view trimSpace(std::string_view s);

// The lines of a text, split at each "\n" (which they do not hold); a last "\n" ends the
// last line rather than starting an empty one.
std::vector<std::string_view> splitLines(std::string_view text);

// Unicode simple lower-casing of every character; bytes that are not valid UTF-8 pass through.
std::string toLower(std::string_view s);
// Whether toLower gives `s` back as it is: plain ASCII without capitals (text beyond ASCII
// is not looked into: false).
bool isLowerAscii(std::string_view s);

// Simple case folding, for comparing names without regard to letter case.
bool equalFold(std::string_view a, std::string_view b);

// Unicode case folding (full, with the compatibility of the fold: "Straße" → "strasse"),
// for finding one text in another without regard to letter case. Invalid UTF-8 is
// lower-cased byte by byte instead.
std::string foldCase(std::string_view s);

// Caret moves over UTF-8 text, by byte offset. A grapheme cluster is what a reader calls
// one character ("é" as e and a combining accent, a flag, an emoji with its modifiers);
// a word is a run of letters, digits, marks and "_", the blanks and punctuation before it
// skipped. Offsets past the end are taken as the end.
std::size_t nextGrapheme(std::string_view s, std::size_t pos);
// Every offset where a grapheme cluster starts, then the end (for an empty text: 0).
std::vector<std::size_t> graphemeBoundaries(std::string_view s);
std::size_t previousGrapheme(std::string_view s, std::size_t pos);
std::size_t nextWordEnd(std::string_view s, std::size_t pos);
std::size_t previousWordStart(std::string_view s, std::size_t pos);

// `s` with each byte that is not valid UTF-8 replaced by U+FFFD, for a format that must be
// UTF-8 (JSON) over a text from a file anyone may have written.
std::string validUtf8(std::string_view s);

// Whether `s` holds an ASCII control character (U+0000–U+001F or U+007F).
bool hasControlChar(std::string_view s);
// The error for a credential that holds one; it names where the value came from, never
// the value.
std::string controlCharText(std::string_view source);

// Whether `s` holds a bidirectional formatting character (the embeddings, overrides and
// isolates U+202A–U+202E and U+2066–U+2069, and the marks U+200E, U+200F, U+061C), and `s`
// without them: a text from outside shown with one could run backwards or hide its start.
bool hasBidiControl(std::string_view s);
std::string stripBidiControls(std::string_view s);
// `s` for a line of a line-oriented output (a check's line, a calendar's field): without
// bidi controls, and the line and paragraph separators (U+2028, U+2029), which a reader
// that knows Unicode takes for line ends, written as blanks.
std::string singleLineText(std::string_view s);

// The shortest secret masked in a text shown: a shorter one (a password "admin") would match
// ordinary words by chance, and the mark over such a word would tell the secret instead of
// hiding it. Tokens and keys are far longer; eight is the least a password should have.
constexpr std::size_t kMinMaskedSecret = 8;
// `s` with every occurrence of each secret at least kMinMaskedSecret bytes long written as
// "•••", and so the start of one that a cut ("…") comes in: a server's answer may quote back
// the credential the request carried.
std::string maskSecrets(std::string_view s, std::initializer_list<std::string_view> secrets);

// The longest an error text from outside (a server's message, a tool's output) may be.
constexpr std::size_t kMaxErrorText = 300;

// `s` when it fits in `maxBytes`, else its longest prefix that ends on a UTF-8 character
// boundary and leaves room for a closing "…" (the result is at most `maxBytes` long).
std::string clipText(std::string_view s, std::size_t maxBytes);
// `s` cut to at most `maxChars` characters (code points), the last of them "…" when cut.
std::string clipChars(std::string_view s, std::size_t maxChars);
// The same, for error texts.
inline std::string clipError(std::string_view s) {
    return clipText(s, kMaxErrorText);
}

}  // namespace meshdeck
