/*
 * Gives text a size by arithmetic instead of fonts, so that tests can work out expected layouts by
 * hand. A layout call takes one of two paths, a single line that may be cut or a wrapped
 * paragraph, and both add their lines through one helper that keeps the block's widths up to date.
 * The height follows at the end from the number of lines. Nothing is kept between calls.
 */
#pragma once

#include <string>
#include <string_view>

#include "ui/element.h"

namespace meshdeck::testing {

// Every character is half the font size wide and a line is the font size plus 4 tall;
// text wraps at blanks (or anywhere inside a too-long word) and elides with "…".
class FakeTextMeasure final : public ui::TextMeasure {
  public:
    static float charWidth(ui::Font f) { return f.size / 2; }

    ui::TextBlock layout(std::string_view text, ui::Font font, float maxWidth,
                         bool singleLine) override {
        ui::TextBlock b;
        b.lineHeight = font.size + 4;
        b.ascent = font.size;
        const float cw = charWidth(font);
        // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so "…", three bytes
        // long, counts as one.
        auto chars = [](std::string_view s) {
            float n = 0;
            for (unsigned char c : s) n += (c & 0xC0) != 0x80;
            return n;
        };
        // Adds a line and its width together, which keeps `lines` and `lineWidths` the same
        // length, and widens the block to its longest line.
        auto push = [&](std::string line) {
            float w = chars(line) * cw;
            b.lineWidths.push_back(w);
            b.width = std::max(b.width, w);
            b.lines.push_back(std::move(line));
        };
        if (singleLine) {
            std::string s(text);
            if (chars(s) * cw > maxWidth) {
                std::string cut;
                // Goes forward by whole UTF-8 sequences, so the cut never falls inside a
                // character.
                for (std::size_t i = 0; i < s.size();) {
                    std::size_t len = 1;
                    while (i + len < s.size() &&
                           (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80)
                        ++len;
                    // The 2 is the next character plus the "…". At size 10 a character is 5 wide,
                    // so "abcdef" in 20 takes a, b and c, stops at (3 + 2) * 5 = 25 and becomes
                    // "abc…", exactly 20 wide.
                    if ((chars(cut) + 2) * cw > maxWidth) break;
                    cut += s.substr(i, len);
                    i += len;
                }
                s = cut + "…";
            }
            push(s);
        } else {
            std::string line;
            std::size_t i = 0;
            // With `<=`, empty text still goes round once and yields one empty line, so its block
            // is one line tall, not zero.
            while (i <= text.size()) {
                std::size_t sp = text.find(' ', i);
                std::string_view word = text.substr(i, sp == text.npos ? text.npos : sp - i);
                std::string candidate =
                    line.empty() ? std::string(word) : line + " " + std::string(word);
                if (!line.empty() && chars(candidate) * cw > maxWidth) {
                    push(line);
                    line = std::string(word);
                } else {
                    line = candidate;
                }
                while (chars(line) * cw > maxWidth &&
                       chars(line) > 1) {  // a word wider than the line
                    // At least 1, or a width below one character would give 0 and the loop would
                    // never end. With 5 per character and a width of 22, "abcdefghij" becomes
                    // "abcd", "efgh" and "ij".
                    std::size_t fit = static_cast<std::size_t>(std::max(1.f, maxWidth / cw));
                    push(line.substr(0, fit));
                    line = line.substr(fit);
                }
                if (sp == text.npos) break;
                i = sp + 1;
            }
            push(line);
        }
        b.height = b.lineHeight * static_cast<float>(b.lines.size());
        return b;
    }
};

}  // namespace meshdeck::testing
