#pragma once

// The editing model of a single-line text field: the text, the caret and the selection
// as byte offsets on grapheme boundaries, and an input method's composition in progress.
// Pure: the frame routes keys and the clipboard to it.

#include <cstddef>
#include <string>
#include <string_view>

namespace meshdeck::ui {

// The most characters (code points) a field keeps: more than any name, token or address,
// and little enough that no keystroke costs more than a window's width of text does.
inline constexpr std::size_t kMaxFieldChars = 4096;

struct EditState {
    std::string text;
    std::size_t caret = 0, anchor = 0;  // the selection runs between them
    std::string preedit;                // the input method's text not yet committed
    std::size_t preeditCaret = 0;       // the caret inside it, in bytes
    bool changed = false;               // edited since the owner last read the text
    bool secret = false;                // never copied out or read aloud
    bool masked = false;                // shown as "•" for each character
    float scroll = 0;                   // how far the text is scrolled left, in pixels

    bool hasSelection() const { return caret != anchor; }
    std::size_t selectionStart() const { return caret < anchor ? caret : anchor; }
    std::size_t selectionEnd() const { return caret < anchor ? anchor : caret; }
    std::string_view selected() const {
        return std::string_view(text).substr(selectionStart(), selectionEnd() - selectionStart());
    }
    // The first `bytes` of the text as shown: a secret's characters as "•" each.
    std::string shownPrefix(std::size_t bytes) const;
    // The first `bytes` of the composition as shown: a secret's as "•" each too, so that
    // nothing typed into it shows in clear, composed or not.
    std::string shownPreedit(std::size_t bytes = std::string::npos) const;
    // The text as shown: the composition at the caret.
    std::string shown() const {
        const std::string before = shownPrefix(caret), all = shownPrefix(text.size());
        return before + shownPreedit() + all.substr(before.size());
    }
};

enum class Move { Left, Right, WordLeft, WordRight, Home, End };

// Moves the caret; with `extend` the selection follows it, else a selection collapses
// (Left and Right to its near edge, as desktop text fields do).
void moveCaret(EditState& e, Move m, bool extend);
// Inserts at the caret, over the selection. The field is one line: line breaks and tabs
// become blanks and other control characters are dropped. What would take the text past
// kMaxFieldChars is left out, cut on a grapheme boundary. False when nothing changed.
bool insertText(EditState& e, std::string_view typed);
// Backspace (`forward` false) or Delete: the selection, else one grapheme cluster, else
// with `word` up to the word boundary. False when nothing changed.
bool eraseText(EditState& e, bool forward, bool word);
void selectAll(EditState& e);
// Takes the owner's text when it differs, the caret at its end, cut to kMaxFieldChars.
void adoptText(EditState& e, std::string_view text);
// `text` cut to at most `maxChars` code points on a grapheme boundary.
std::string_view cutToChars(std::string_view text, std::size_t maxChars);

}  // namespace meshdeck::ui
