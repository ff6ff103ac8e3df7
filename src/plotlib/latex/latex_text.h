#pragma once
// A small renderer for the mathematical labels of plot axes: plain text with inline mathematics between "$"
// (or "$$") holding sub- and superscripts, Greek letters and the spacing commands; the two characters "\n"
// break the line. Labels come from data files, so the parser never throws, caps the length of the text and
// the nesting of groups, and shows what it does not know as it was written.
// THREADING: parsing is pure; layout and painting need the GUI thread's fonts.
#include <vector>

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace sondrix::plotlib {

// Longer labels are cut; deeper groups still parse but their scripts shrink and rise no further.
inline constexpr int kMaxLatexLength = 512;
inline constexpr int kMaxLatexDepth = 8;

struct LatexRun {
    QString text;
    double scale = 1.0;      // of the base font size
    double rise = 0.0;       // baseline shift upwards, in units of the base font size
    double spaceEm = 0.0;    // a space command: advance in em of the base size (text empty)
    bool lineBreak = false;  // starts a new line (text empty)
    bool math = false;
};

std::vector<LatexRun> parseLatexText(const QString& text);

// One laid-out label: a plain-text font and a font size in pixels.
class LatexText {
public:
    LatexText(const QString& text, const QFont& font, double pixelSize);

    QSizeF size() const { return size_; }
    // Paints with the top-left corner of the text at topLeft.
    void paint(QPainter& painter, QPointF topLeft, const QColor& color) const;

private:
    struct Placed {
        QString text;
        QFont font;
        QPointF baseline;  // relative to the top-left corner
    };
    std::vector<Placed> placed_;
    QSizeF size_;
};

}  // namespace sondrix::plotlib
