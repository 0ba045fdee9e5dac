/*
 * Measures text and breaks it into lines for the element layer, giving back line strings, widths
 * and heights. A result is looked up by text, font, mode and width; on a miss it is laid out,
 * either as one elided line or wrapped, and stored. The cache drops its oldest insertion when
 * full, and a hit does not renew an entry.
 */
#include "ui/qt/text.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextLayout>

#include <cmath>

namespace meshdeck::ui::qt {

namespace {
constexpr std::size_t kCacheSize = 4096;
}

QFont QtTextMeasure::qfont(Font font) {
    QFont f = QGuiApplication::font();
    // Qt takes whole pixel sizes above zero, so 13.5 becomes 14 and anything under 1 becomes 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(font.size))));
    f.setBold(font.bold);
    return f;
}

TextBlock QtTextMeasure::layout(std::string_view text, Font font, float maxWidth, bool singleLine) {
    std::string key;
    key.reserve(text.size() + 24);
    key.append(text);
    key += '\x1f';
    key += std::to_string(static_cast<int>(font.size * 4)) + (font.bold ? "b" : "r") +
           (singleLine ? "s" : "w") + std::to_string(static_cast<int>(maxWidth * 4));
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;

    QFont qf = qfont(font);
    QFontMetricsF fm(qf);
    TextBlock b;
    b.lineHeight = std::ceil(fm.height());
    b.ascent = static_cast<float>(fm.ascent());
    QString qs = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (singleLine) {
        qs.replace(QLatin1Char('\n'), QLatin1Char(' '));
        QString shown = fm.elidedText(qs, Qt::ElideRight, std::max(0.f, maxWidth));
        float w = static_cast<float>(fm.horizontalAdvance(shown));
        b.lines.push_back(shown.toStdString());
        b.lineWidths.push_back(w);
        b.width = std::ceil(w);
    } else {
        // QTextLayout breaks a line at the separator character, not at a newline.
        qs.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout tl(qs, qf);
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        tl.setTextOption(opt);
        tl.beginLayout();
        while (true) {
            QTextLine line = tl.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(std::max(1.f, maxWidth));
            QString part = qs.mid(line.textStart(), line.textLength());
            // The space or separator a line broke at is not part of the text to draw.
            while (!part.isEmpty() &&
                   (part.back().isSpace() || part.back() == QChar::LineSeparator))
                part.chop(1);
            float w = static_cast<float>(line.naturalTextWidth());
            b.lines.push_back(part.toStdString());
            b.lineWidths.push_back(w);
            b.width = std::max(b.width, std::ceil(w));
        }
        tl.endLayout();
        // Text that yields no line still takes up the height of one.
        if (b.lines.empty()) {
            b.lines.emplace_back();
            b.lineWidths.push_back(0);
        }
    }
    b.height = b.lineHeight * static_cast<float>(b.lines.size());
    if (cache_.size() >= kCacheSize) {
        cache_.erase(order_.front());
        order_.pop_front();
    }
    // The key is copied here before the next line moves it away; order_ and cache_ hold the same
    // keys.
    order_.push_back(key);
    return cache_.emplace(std::move(key), std::move(b)).first->second;
}

}  // namespace meshdeck::ui::qt
