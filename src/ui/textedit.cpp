#include "ui/textedit.h"

#include <algorithm>

#include "platform/text.h"

namespace meshdeck::ui {

namespace {

// The first `bytes` of `s`, or as many "•" as it has graphemes there when masked.
std::string maskedPrefix(std::string_view s, std::size_t bytes, bool masked) {
    const std::string_view t = s.substr(0, std::min(bytes, s.size()));
    if (!masked) return std::string(t);
    std::string dots;
    for (std::size_t at = 0; at < t.size(); at = nextGrapheme(t, at)) dots += "•";
    return dots;
}

}  // namespace

std::string EditState::shownPrefix(std::size_t bytes) const {
    return maskedPrefix(text, bytes, masked);
}

std::string EditState::shownPreedit(std::size_t bytes) const {
    return maskedPrefix(preedit, bytes, masked);
}

void moveCaret(EditState& e, Move m, bool extend) {
    const std::string_view t = e.text;
    if (!extend && e.hasSelection() && (m == Move::Left || m == Move::Right)) {
        e.caret = e.anchor = m == Move::Left ? e.selectionStart() : e.selectionEnd();
        return;
    }
    switch (m) {
        case Move::Left:
            e.caret = previousGrapheme(t, e.caret);
            break;
        case Move::Right:
            e.caret = nextGrapheme(t, e.caret);
            break;
        case Move::WordLeft:
            e.caret = previousWordStart(t, e.caret);
            break;
        case Move::WordRight:
            e.caret = nextWordEnd(t, e.caret);
            break;
        case Move::Home:
            e.caret = 0;
            break;
        case Move::End:
            e.caret = t.size();
            break;
    }
    if (!extend) e.anchor = e.caret;
}

namespace {

bool startsCodePoint(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

std::size_t codePoints(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), startsCodePoint));
}

// A grapheme longer than this many code points is cut where the field's room ends.
constexpr std::size_t kLongestGrapheme = 32;

}  // namespace

std::string_view cutToChars(std::string_view text, std::size_t maxChars) {
    std::size_t at = 0, chars = 0;
    while (at < text.size()) {
        const std::size_t next = nextGrapheme(text, at);
        chars += codePoints(text.substr(at, next - at));
        if (chars > maxChars) break;
        at = next;
    }
    return text.substr(0, at);
}

bool insertText(EditState& e, std::string_view typed) {
    const std::size_t kept = codePoints(e.text) - codePoints(e.selected());
    const std::size_t room = kMaxFieldChars > kept ? kMaxFieldChars - kept : 0;
    // Only as much of what was typed or pasted is read as could fit: a 10 MB paste costs
    // what a short one does.
    std::string clean;
    std::size_t chars = 0;
    for (char c : typed) {
        if (chars > room + kLongestGrapheme) break;
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n' || c == '\r' || c == '\t')
            clean.push_back(' ');
        else if (u >= 0x20 && u != 0x7f)
            clean.push_back(c);
        else
            continue;
        chars += startsCodePoint(c) ? 1 : 0;
    }
    if (hasBidiControl(clean)) clean = stripBidiControls(clean);  // shown as typed, in order
    clean.resize(cutToChars(clean, room).size());
    if (clean.empty() && !e.hasSelection()) return false;
    const std::size_t at = e.selectionStart();
    e.text.replace(at, e.selectionEnd() - at, clean);
    e.caret = e.anchor = at + clean.size();
    e.changed = true;
    return true;
}

bool eraseText(EditState& e, bool forward, bool word) {
    if (!e.hasSelection()) {
        const std::string_view t = e.text;
        e.anchor = forward ? (word ? nextWordEnd(t, e.caret) : nextGrapheme(t, e.caret))
                           : (word ? previousWordStart(t, e.caret) : previousGrapheme(t, e.caret));
        if (e.anchor == e.caret) return false;
    }
    return insertText(e, {});
}

void selectAll(EditState& e) {
    e.anchor = 0;
    e.caret = e.text.size();
}

void adoptText(EditState& e, std::string_view text) {
    text = cutToChars(text, kMaxFieldChars);
    if (e.text == text) return;
    // The owner set another text (cleared it, say): the caret goes to its end, as an
    // offset kept from the old text could fall inside a character of the new one.
    e.text.assign(text);
    e.caret = e.anchor = e.text.size();
}

}  // namespace meshdeck::ui
