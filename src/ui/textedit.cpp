#include "ui/textedit.h"

#include <algorithm>

#include "platform/text.h"

namespace meshdeck::ui {

std::string EditState::shownPrefix(std::size_t bytes) const {
    const std::string_view t = std::string_view(text).substr(0, std::min(bytes, text.size()));
    if (!masked) return std::string(t);
    std::string dots;
    for (std::size_t at = 0; at < t.size(); at = nextGrapheme(t, at)) dots += "•";
    return dots;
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

bool insertText(EditState& e, std::string_view typed) {
    std::string clean;
    clean.reserve(typed.size());
    for (char c : typed) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n' || c == '\r' || c == '\t')
            clean.push_back(' ');
        else if (u >= 0x20 && u != 0x7f)
            clean.push_back(c);
    }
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
    if (e.text == text) return;
    // The owner set another text (cleared it, say): the caret goes to its end, as an
    // offset kept from the old text could fall inside a character of the new one.
    e.text.assign(text);
    e.caret = e.anchor = e.text.size();
}

}  // namespace meshdeck::ui
