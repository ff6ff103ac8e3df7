/*
 * Turns text with dollar-delimited formulas into styled runs and lays them out for painting.
 * Parser walks the string once and emits runs that carry text, a space or a line break, with scale
 * and rise relative to the base font. The LatexText constructor measures those runs, collects them
 * into lines and stores each piece with its font and baseline position, so paint only draws.
 * Malformed input does not fail: stray closing braces are dropped, unknown commands appear as
 * typed and an open formula ends with the text.
 */
#include "plotlib/latex/latex_text.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

namespace sondrix::plotlib {
namespace {

// Each script level multiplies the scale: 0.7, 0.49, 0.343. A fourth would be 0.24, below
// kMinScale, and so keeps 0.343.
constexpr double kScriptScale = 0.7;
constexpr double kSuperRise = 0.38;
constexpr double kSubDrop = 0.18;
constexpr double kMinScale = 0.3;

const QHash<QString, QString>& symbols()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        const char16_t* lower[] = {u"alpha", u"beta",    u"gamma",   u"delta", u"epsilon", u"zeta",
                                   u"eta",   u"theta",   u"iota",    u"kappa", u"lambda",  u"mu",
                                   u"nu",    u"xi",      u"omicron", u"pi",    u"rho",     u"sigma",
                                   u"tau",   u"upsilon", u"phi",     u"chi",   u"psi",     u"omega"};
        // Pairs with the names by index, so both arrays must keep the same order and length. The
        // codes skip 0x3c2, the final form of sigma, which has no name here.
        const char16_t lowerCodes[] = {0x3b1, 0x3b2, 0x3b3, 0x3b4, 0x3b5, 0x3b6, 0x3b7, 0x3b8,
                                       0x3b9, 0x3ba, 0x3bb, 0x3bc, 0x3bd, 0x3be, 0x3bf, 0x3c0,
                                       0x3c1, 0x3c3, 0x3c4, 0x3c5, 0x3c6, 0x3c7, 0x3c8, 0x3c9};
        for (std::size_t i = 0; i < std::size(lower); ++i) {
            m.insert(QString::fromUtf16(lower[i]), QString(QChar(lowerCodes[i])));
        }
        // Only capitals that differ from Latin letters are listed; a name such as Alpha is not
        // found and shows up with its backslash.
        const char16_t* upper[] = {u"Gamma", u"Delta",   u"Theta", u"Lambda", u"Xi",   u"Pi",
                                   u"Sigma", u"Upsilon", u"Phi",   u"Psi",    u"Omega"};
        const char16_t upperCodes[] = {0x393, 0x394, 0x398, 0x39b, 0x39e, 0x3a0, 0x3a3, 0x3a5, 0x3a6, 0x3a8, 0x3a9};
        for (std::size_t i = 0; i < std::size(upper); ++i) {
            m.insert(QString::fromUtf16(upper[i]), QString(QChar(upperCodes[i])));
        }
        m.insert(QStringLiteral("varepsilon"), QString(QChar(0x3b5)));
        m.insert(QStringLiteral("vartheta"), QString(QChar(0x3d1)));
        m.insert(QStringLiteral("varphi"), QString(QChar(0x3c6)));
        m.insert(QStringLiteral("cdot"), QString(QChar(0x22c5)));
        m.insert(QStringLiteral("times"), QString(QChar(0xd7)));
        m.insert(QStringLiteral("pm"), QString(QChar(0xb1)));
        m.insert(QStringLiteral("infty"), QString(QChar(0x221e)));
        m.insert(QStringLiteral("circ"), QString(QChar(0x2218)));
        m.insert(QStringLiteral("degree"), QString(QChar(0xb0)));
        m.insert(QStringLiteral("AA"), QString(QChar(0xc5)));
        m.insert(QStringLiteral("hbar"), QString(QChar(0x210f)));
        m.insert(QStringLiteral("partial"), QString(QChar(0x2202)));
        m.insert(QStringLiteral("propto"), QString(QChar(0x221d)));
        m.insert(QStringLiteral("approx"), QString(QChar(0x2248)));
        m.insert(QStringLiteral("leq"), QString(QChar(0x2264)));
        m.insert(QStringLiteral("geq"), QString(QChar(0x2265)));
        m.insert(QStringLiteral("to"), QString(QChar(0x2192)));
        return m;
    }();
    return map;
}

// Spacing commands by name, in em.
double spaceOf(const QString& name)
{
    if (name == u";") {
        return 0.28;
    }
    if (name == u":") {
        return 0.22;
    }
    if (name == u",") {
        return 0.17;
    }
    if (name == u"!") {
        return -0.17;
    }
    if (name == u" ") {
        return 0.33;
    }
    if (name == u"quad") {
        return 1.0;
    }
    if (name == u"qquad") {
        return 2.0;
    }
    // Zero also tells atom that the name is no spacing command.
    return 0.0;
}

// Rise is in em of the base font, positive upwards.
struct Style {
    double scale = 1.0;
    double rise = 0.0;
};

// The methods share one cursor, i_. Each branch of the loops in run and math has to move it
// forward, or the loop would not end.
class Parser {
public:
    explicit Parser(const QString& text) : s_(text.left(kMaxLatexLength)) {}

    std::vector<LatexRun> run()
    {
        while (i_ < s_.size()) {
            const QChar c = s_[i_];
            if (c == u'\\' && i_ + 1 < s_.size() && s_[i_ + 1] == u'n') {
                i_ += 2;
                lineBreak();
            } else if (c == u'\\' && i_ + 1 < s_.size() && s_[i_ + 1] == u'$') {
                // Tested before the plain dollar, so an escaped one does not open a formula.
                i_ += 2;
                append(QStringLiteral("$"), Style{}, false);
            } else if (c == u'$') {
                const bool display = i_ + 1 < s_.size() && s_[i_ + 1] == u'$';
                i_ += display ? 2 : 1;
                math(display);
            } else {
                append(QString(c), Style{}, false);
                ++i_;
            }
        }
        return std::move(runs_);
    }

private:
    bool atMathEnd(bool display) const
    {
        if (i_ >= s_.size() || s_[i_] != u'$') {
            return false;
        }
        // In a display formula a single dollar is ordinary content: $$a$b$$ shows a$b.
        return !display || (i_ + 1 < s_.size() && s_[i_ + 1] == u'$');
    }

    // Inside the delimiters; an unclosed formula runs to the end of the text.
    void math(bool display)
    {
        // The stack holds depth + 1 styles: an opening brace pushes one, its closing brace pops
        // it. The bottom entry stays, because a closing brace at depth 0 is skipped, so back() is
        // valid throughout.
        std::vector<Style> stack{Style{}};
        int depth = 0;
        // A script applies to the next atom: one character, one command or a braced group.
        while (i_ < s_.size() && !atMathEnd(display)) {
            const QChar c = s_[i_];
            if (c == u'{') {
                ++i_;
                ++depth;
                stack.push_back(stack.back());
            } else if (c == u'}') {
                ++i_;
                if (depth > 0) {
                    --depth;
                    stack.pop_back();
                }
            } else if (c == u'^' || c == u'_') {
                ++i_;
                const Style base = stack.back();
                Style script = base;
                const bool deepEnough = depth >= kMaxLatexDepth || base.scale * kScriptScale < kMinScale;
                // x^{a_b} gives a scale 0.7 and rise 0.38, and b scale 0.49 and rise 0.38 - 0.18 *
                // 0.7 = 0.254. Past the limits the script keeps the style around it.
                if (!deepEnough) {
                    script.scale = base.scale * kScriptScale;
                    script.rise = base.rise + (c == u'^' ? kSuperRise : -kSubDrop) * base.scale;
                }
                if (i_ < s_.size() && s_[i_] == u'{') {
                    // The brace is consumed here so that the group starts with the script style
                    // instead of a copy of the surrounding one.
                    ++i_;
                    ++depth;
                    stack.push_back(script);
                } else if (!atMathEnd(display) && (i_ >= s_.size() || s_[i_] != u'}')) {
                    // Skipped when the formula or group closes right after the sign, so the
                    // closing character is left for the loop to handle.
                    atom(script);
                }
            } else if (c.isSpace()) {
                ++i_;
            } else {
                atom(stack.back());
            }
        }
        if (i_ < s_.size()) {
            i_ += display ? 2 : 1;
        }
    }

    // One character or command at i_.
    void atom(Style style)
    {
        if (i_ >= s_.size()) {
            return;
        }
        const QChar c = s_[i_];
        if (c != u'\\') {
            append(QString(c), style, true);
            ++i_;
            return;
        }
        int j = i_ + 1;
        // ASCII letters only, so a Greek letter typed right after a command does not become part
        // of its name.
        while (j < s_.size() && s_[j].isLetter() && s_[j].unicode() < 128) {
            ++j;
        }
        QString name = s_.mid(i_ + 1, j - i_ - 1);
        // Without letters the command is the single character after the backslash, as in \, or \{.
        // A backslash at the very end of the text is shown itself.
        if (name.isEmpty()) {
            if (j >= s_.size()) {
                append(QStringLiteral("\\"), style, true);
                i_ = j;
                return;
            }
            name = QString(s_[j]);
            ++j;
        }
        i_ = j;
        // Compared with the whole name, so \nu inside a formula still gives the Greek letter.
        if (name == u"n") {
            lineBreak();
            return;
        }
        if (const double em = spaceOf(name); em != 0.0) {
            LatexRun r;
            r.spaceEm = em * style.scale;
            r.math = true;
            runs_.push_back(r);
            return;
        }
        if (const auto it = symbols().constFind(name); it != symbols().constEnd()) {
            append(it.value(), style, true);
            return;
        }
        if (name.size() == 1 && !name[0].isLetter()) {
            append(name, style, true);  // \{ \} \$ \% \_ and the like
            return;
        }
        if (name == u"mathrm" || name == u"text" || name == u"mathbf" || name == u"mathit" || name == u"rm") {
            return;  // the group that follows parses as usual
        }
        append(QStringLiteral("\\") + name, style, true);
    }

    void lineBreak()
    {
        LatexRun r;
        r.lineBreak = true;
        runs_.push_back(r);
    }

    void append(const QString& text, Style style, bool math)
    {
        if (!runs_.empty()) {
            LatexRun& last = runs_.back();
            // Equal styles are merged so that neighbouring characters are measured and drawn as
            // one string. Exact comparison works because equal nesting repeats the same
            // arithmetic. Spaces and breaks keep runs apart.
            if (!last.lineBreak && last.spaceEm == 0.0 && last.scale == style.scale && last.rise == style.rise &&
                last.math == math) {
                last.text += text;
                return;
            }
        }
        LatexRun r;
        r.text = text;
        r.scale = style.scale;
        r.rise = style.rise;
        r.math = math;
        runs_.push_back(r);
    }

    QString s_;
    qsizetype i_ = 0;
    std::vector<LatexRun> runs_;
};

}  // namespace

std::vector<LatexRun> parseLatexText(const QString& text)
{
    return Parser(text).run();
}

LatexText::LatexText(const QString& text, const QFont& font, double pixelSize)
{
    const double base = std::isfinite(pixelSize) ? std::clamp(pixelSize, 1.0, 200.0) : 12.0;
    struct Line {
        std::vector<Placed> items;
        double width = 0;
        double ascent = 0;
        double descent = 0;
    };
    std::vector<Line> lines(1);
    QFont baseFont = font;
    baseFont.setPixelSize(std::max(1, static_cast<int>(std::lround(base))));
    {
        // Starting from the base font's metrics gives a line without text its normal height, and
        // empty text one line.
        const QFontMetricsF m(baseFont);
        lines.back().ascent = m.ascent();
        lines.back().descent = m.descent();
    }
    for (const LatexRun& run : parseLatexText(text)) {
        Line& line = lines.back();
        if (run.lineBreak) {
            Line next;
            const QFontMetricsF m(baseFont);
            next.ascent = m.ascent();
            next.descent = m.descent();
            lines.push_back(next);
            continue;
        }
        if (run.text.isEmpty()) {
            // line.width doubles as the pen position; a negative space moves it back, but not past
            // the line start.
            line.width = std::max(0.0, line.width + run.spaceEm * base);
            continue;
        }
        QFont f = baseFont;
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(base * run.scale))));
        const QFontMetricsF m(f);
        const double rise = run.rise * base;
        // y grows downwards in Qt, so a rise is stored negative. At base 20 a first-level
        // superscript gets a 14 pixel font and sits 7.6 pixels up.
        line.items.push_back({run.text, f, QPointF(line.width, -rise)});
        line.width += m.horizontalAdvance(run.text);
        // A raised run can lift the top of the line and a lowered one its bottom, which keeps
        // scripts clear of the lines next to them.
        line.ascent = std::max(line.ascent, m.ascent() + rise);
        line.descent = std::max(line.descent, m.descent() - rise);
    }
    double y = 0;
    double width = 0;
    for (Line& line : lines) {
        y += line.ascent;
        for (Placed& p : line.items) {
            // Until here the item's y was relative to its own line's baseline; adding y, the
            // distance of that baseline from the top, makes it relative to the whole block.
            p.baseline.ry() += y;
            placed_.push_back(std::move(p));
        }
        y += line.descent;
        width = std::max(width, line.width);
    }
    size_ = QSizeF(std::ceil(width), std::ceil(y));
}

void LatexText::paint(QPainter& painter, QPointF topLeft, const QColor& color) const
{
    painter.save();
    painter.setPen(color);
    for (const Placed& p : placed_) {
        painter.setFont(p.font);
        painter.drawText(topLeft + p.baseline, p.text);
    }
    painter.restore();
}

}  // namespace sondrix::plotlib
