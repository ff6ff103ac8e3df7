/*
 * Follows axis labels from their markup to painted pixels: first the parser's runs, then painted
 * text and tick strips, and at the end whole axis widgets with their log toggle. Parser results
 * are flattened into short strings that can be compared in a table. Painting is judged by drawing
 * on a white image and looking for dark pixels, so the expectations are ranges and single probe
 * points, not exact pictures. Painters live in an inner scope, which ends the painting before the
 * image is read.
 */
#include <cmath>
#include <limits>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <QApplication>

#include "core/theme.h"
#include "plotlib/latex/latex_text.h"
#include "plotlib/plots/axis/axis_views.h"
#include "support/qt_print.h"

namespace sondrix::plotlib {
namespace {

using namespace Qt::StringLiterals;

// The runs in a compact form: text, or "_" for a space, "|" for a line break, with the script level.
struct Flat {
    QString text;
    int level;  // 0 base, >0 superscript depth, <0 subscript
};

// The order of the tests matters: a line break is recognised by its flag first, and after that an
// empty text means a space. The rise is reduced to its sign, with 1e-9 as tolerance, so a doubly
// nested superscript also gives level 1.
std::vector<Flat> flat(const QString& s)
{
    std::vector<Flat> out;
    for (const LatexRun& r : parseLatexText(s)) {
        const QString text = r.lineBreak ? QStringLiteral("|") : r.text.isEmpty() ? QStringLiteral("_") : r.text;
        const int level = r.rise > 1e-9 ? 1 : r.rise < -1e-9 ? -1 : 0;
        out.push_back({text, level});
    }
    return out;
}

// Ends each run with a slash and puts ^ or _ before a raised or lowered one. "$x_{ij}$" has the
// runs x and ij and becomes "x/_ij/". A base-level space is also written as _, but then a slash
// follows at once, as in "x/_/".
QString joined(const QString& s)
{
    QString out;
    for (const Flat& f : flat(s)) {
        out += f.level > 0 ? QStringLiteral("^") + f.text : f.level < 0 ? QStringLiteral("_") + f.text : f.text;
        out += u'/';
    }
    return out;
}

TEST(LatexText, ParsesTheLabelSubset)
{
    // Greek results are spelled as UTF-8 bytes, which is why both columns are decoded with
    // fromUtf8. A hex escape takes in any hex digits after it, so a result with a letter from a to
    // f right behind such bytes needs a split literal.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Energy", "Energy/"},
        {"x $\\;$ (m)", "x /_/ (m)/"},
        {"$x^2$", "x/^2/"},
        {"$x_{ij}$", "x/_ij/"},
        {"$\\alpha + \\Omega$", "\xce\xb1+\xce\xa9/"},
        {"$\\mu$m", "\xce\xbc/m/"},
        {"$10^{-3}$", "10/^-3/"},
        {"a\\nb", "a/|/b/"},
        {"$\\nu$", "\xce\xbd/"},
        {"costs \\$5", "costs $5/"},
        {"$\\foo{x}$", "\\foox/"},  // unknown command kept as written
        {"$x^{2", "x/^2/"},         // unclosed group and formula
        {"$a}}b$", "ab/"},          // stray closing braces
        {"$$E=mc^2$$ J", "E=mc/^2/ J/"},
        {"$\\mathrm{d}x$", "dx/"},
        {"$x\\", "x\\/"},
        {"$x^$", "x/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(joined(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(LatexText, CapsLengthAndNesting)
{
    const QString longText(100000, u'a');
    const auto runs = parseLatexText(longText);
    ASSERT_EQ(runs.size(), 1U);
    // Overlong input is cut to the limit and still parsed, not rejected.
    EXPECT_EQ(runs[0].text.size(), kMaxLatexLength);

    // Deep scripts shrink to a floor and stop rising; nothing overflows the stack.
    QString deep = QStringLiteral("$x");
    // None of the 200 groups is closed, so this also covers running out of input at depth.
    for (int i = 0; i < 200; ++i) {
        deep += QStringLiteral("^{y");
    }
    deep += QStringLiteral("$");
    double maxRise = 0;
    double minScale = 1;
    for (const LatexRun& r : parseLatexText(deep)) {
        maxRise = std::max(maxRise, r.rise);
        minScale = std::min(minScale, r.scale);
    }
    EXPECT_LT(maxRise, 2.0);
    EXPECT_GE(minScale, 0.3);

    // Plain groups nest without any script, so the limits on rise and scale say nothing about
    // them. The test asks only that 400 open braces still give some run.
    const QString braces = QStringLiteral("$") + QString(400, u'{') + QStringLiteral("z$");
    EXPECT_FALSE(parseLatexText(braces).empty());
}

TEST(LatexText, ScriptsSitAboveAndBelowTheBaseline)
{
    const auto runs = parseLatexText(QStringLiteral("$a^b_c$"));
    // The runs come in source order: base, superscript, subscript. The size has to be right before
    // they are indexed.
    ASSERT_EQ(runs.size(), 3U);
    EXPECT_GT(runs[1].rise, 0);
    EXPECT_LT(runs[2].rise, 0);
    EXPECT_LT(runs[1].scale, 1);
}

// Counts the columns in [fromX, toX) that hold at least one pixel darker than mid grey. The break
// makes a column count once, however tall its ink is.
int inkColumns(const QImage& img, int fromX, int toX)
{
    int n = 0;
    for (int x = fromX; x < toX; ++x) {
        for (int y = 0; y < img.height(); ++y) {
            if (qGray(img.pixel(x, y)) < 128) {
                ++n;
                break;
            }
        }
    }
    return n;
}

TEST(LatexText, PaintsInkAndASpaceWidensTheText)
{
    QFont f;
    f.setPixelSize(17);
    const LatexText plain(QStringLiteral("ab"), f, 17);
    const LatexText spaced(QStringLiteral("a$\\quad$b"), f, 17);
    // The margin of 10 pixels shows that \quad has real width and is not merely a rounding
    // difference.
    EXPECT_GT(spaced.size().width(), plain.size().width() + 10);

    QImage img(100, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        spaced.paint(p, {0, 0}, Qt::black);
    }
    EXPECT_GT(inkColumns(img, 0, 100), 4);
    // Nothing is painted below the laid-out height.
    for (int y = static_cast<int>(spaced.size().height()) + 1; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            ASSERT_GT(qGray(img.pixel(x, y)), 200) << x << "," << y;
        }
    }
}

// Takes the theme from a throwaway widget, then forces black text so that the darkness thresholds
// hold under whatever palette the application has.
PlotTheme theme()
{
    QWidget w;
    PlotTheme t = plotThemeOf(w);
    t.text = Qt::black;
    return t;
}

// Keys are pixel positions along the axis. An empty label makes a minor tick and a non-empty one a
// major tick.
TickMap ticks(std::initializer_list<std::pair<double, const char*>> entries)
{
    TickMap m;
    for (const auto& [p, label] : entries) {
        m.insert(p, QString::fromUtf8(label));
    }
    return m;
}

// The limit is laxer than in inkColumns, so thinner, partly covered strokes still count as ink.
bool dark(const QImage& img, int x, int y)
{
    return qGray(img.pixel(x, y)) < 160;
}

// The leftmost and rightmost dark column in rows [y0, y1).
std::pair<int, int> inkSpan(const QImage& img, int y0, int y1)
{
    // These start values survive when the rows hold no ink, so the result is then {width, -1}.
    // Callers test for a second value of -1 to recognise an empty picture.
    int lo = img.width();
    int hi = -1;
    for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (dark(img, x, y)) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        }
    }
    return {lo, hi};
}

TEST(AxisTicks, XMarksAndLabelsStayInside)
{
    const PlotTheme t = theme();
    QImage img(300, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        paintXAxisTicks(p, ticks({{1, "1000000"}, {150, ""}, {298, "2000000"}}), t, 300);
    }
    // A minor mark is 3 pixels long, a major one 5.
    EXPECT_TRUE(dark(img, 150, 1));
    // Row 4 is the last row of a five-pixel mark and lies beyond a three-pixel one, which makes it
    // the row that tells the two kinds apart.
    EXPECT_FALSE(dark(img, 150, 4));
    EXPECT_TRUE(dark(img, 1, 4));
    // The edge labels are moved inside: the left one starts at 0, the right one ends at its tick.
    const auto [lo, hi] = inkSpan(img, 6, 40);
    // The span was taken from row 6 down, below the longest mark, so it measures the labels alone.
    // Without ink the left value would be 300 and fail the upper bound.
    EXPECT_GE(lo, 0);
    EXPECT_LE(lo, 3);
    EXPECT_LE(hi, 299);
    EXPECT_GE(hi, 290);
}

TEST(AxisTicks, YLabelsClampAtTopAndBottom)
{
    const PlotTheme t = theme();
    QImage img(70, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        paintYAxisTicks(p, ticks({{0, "9"}, {100, ""}, {199, "1"}}), t, {70, 200});
    }
    // Marks grow leftwards from the right edge. The minor one covers columns 67 to 69 of the 70,
    // so 68 is dark and 66 is not.
    EXPECT_TRUE(dark(img, 68, 100));
    EXPECT_FALSE(dark(img, 66, 100));
    // Labels sit left of W - 10 and inside the strip.
    const auto [lo, hi] = inkSpan(img, 0, 200);
    EXPECT_LT(lo, 60);
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < 200; ++y) {
        // Stopping at column 60 leaves out the marks, which would otherwise supply dark pixels at
        // rows 0 and 199 and hide a misplaced label.
        for (int x = 0; x < 60; ++x) {
            if (dark(img, x, y)) {
                if (top < 0) {
                    top = y;
                }
                bottom = y;
            }
        }
    }
    EXPECT_GE(top, 0);
    // A label centred on row 0 would lose its upper half. Moved inside, its ink starts within the
    // first rows, and the one at 199 likewise ends near the bottom.
    EXPECT_LE(top, 8);
    EXPECT_LE(bottom, 199);
    EXPECT_GE(bottom, 190);
}

TEST(AxisTicks, NonFinitePositionsPaintNothing)
{
    const PlotTheme t = theme();
    QImage img(50, 50, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        paintXAxisTicks(p, ticks({{nan, "x"}, {std::numeric_limits<double>::infinity(), "y"}}), t, 50);
        paintYAxisTicks(p, ticks({{nan, "x"}}), t, {50, 50});
    }
    EXPECT_EQ(inkSpan(img, 0, 50).second, -1);
}

TEST(AxisTicks, YLabelWidth)
{
    const PlotTheme t = theme();
    // Minus infinity is the maximum over no labels at all; yLabelInset turns it into a plain 0, so
    // it does not reach the layout.
    EXPECT_EQ(calcTicksYWidth(TickMap{}, t), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(yLabelInset(calcTicksYWidth(TickMap{}, t)), 0.0);
    // Ten pixels are added to the widest label: 10 + 10 = 20 here, and 50 + 10 = 60 for the capped
    // one below.
    EXPECT_DOUBLE_EQ(calcTicksYWidth(ticks({{5, ""}}), t), 20.0);  // a minor tick still lays out 10 wide
    EXPECT_DOUBLE_EQ(calcTicksYWidth(ticks({{5, "123456789012345678901234567890"}}), t), 60.0);  // capped at 50
    EXPECT_EQ(yLabelInset(200), 70.0);
    EXPECT_EQ(yLabelInset(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

plotmodel::AxisInfo info(double lo, double hi, const char* label, const char* unit)
{
    plotmodel::AxisInfo i;
    i.minVal = lo;
    i.maxVal = hi;
    i.label = QString::fromUtf8(label);
    i.unit = QString::fromUtf8(unit);
    return i;
}

TEST(AxisViews, TextNamesLabelAndUnitEvenWithoutTicks)
{
    // Equal limits leave no range to divide, so the axis has no ticks while its text remains.
    AxisData flatAxis(plotmodel::LimitSelection{}, info(3, 3, "time", "s"), true, 0.015);
    EXPECT_EQ(axisText(flatAxis), QStringLiteral("time $\\;$ (s)"));
    AxisView view(Qt::Horizontal, flatAxis, false, {});
    view.resize(300, 40);
    view.show();
    EXPECT_TRUE(view.ticks().empty());
    const QImage img = view.grab().toImage();
    EXPECT_GE(inkSpan(img, 15, 40).second, 0);  // the text is drawn
}

TEST(AxisViews, LogToggleSendsTheNegatedFlag)
{
    for (const bool flag : {false, true}) {
        std::vector<bool> sent;
        LogToggleButton b(flag, [&](bool v) { sent.push_back(v); });
        EXPECT_EQ(b.font().bold(), flag);
        b.click();
        ASSERT_EQ(sent.size(), 1U);
        EXPECT_EQ(sent[0], !flag);
    }
}

// A theme switch changes the application palette: the toggles show the new colours at once, set or not.
TEST(AxisViews, LogToggleFollowsAThemeSwitch)
{
    // The palette belongs to the whole application and later tests share it, so it is put back at
    // the end.
    const QPalette before = QApplication::palette();
    AxisData x(plotmodel::LimitSelection{}, info(0, 10, "time", "s"), true, 0.015);
    AxisView view(Qt::Horizontal, x, false, {});
    // A child on the stack has to be declared after its parent. It is then destroyed first and
    // leaves the parent's list of children, which the parent would otherwise delete.
    LogToggleButton set(true, {}, &view);
    view.resize(300, 40);
    view.show();
    // Three rounds cover the change in both directions, whatever palette was active before.
    for (const bool dark : {true, false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette palette = core::buildTheme(dark).palette;
        QApplication::setPalette(palette);
        QApplication::processEvents();
        EXPECT_EQ(set.colors().text, palette.color(QPalette::Highlight));
        QColor clear = palette.color(QPalette::WindowText);
        clear.setAlphaF(0.5F);
        EXPECT_EQ(view.logButton()->colors().text, clear);
        // What shows: the fill is the primary colour over the axis's background.
        const QImage img = set.grab().toImage();
        // Row 2 is near the top edge, above the middle of the button where its text would disturb
        // the sample.
        const QColor fill = img.pixelColor(img.width() / 2, 2);
        const QColor primary = palette.color(QPalette::Highlight);
        // The fill is mixed with what lies under it, so the check compares blue with red and does
        // not ask for the exact colour.
        EXPECT_GT(fill.blue(), fill.red()) << fill.name().toStdString() << " " << primary.name().toStdString();
    }
    QApplication::setPalette(before);
}

// A long label is cut with an ellipsis where it would run into the "log" toggle; the unit always shows.
TEST(AxisViews, LongLabelsFitTheAxisStrip)
{
    struct Case {
        Qt::Orientation orientation;
        int length;
        const char* label;
        bool cut;
    };
    const Case cases[] = {
        {Qt::Horizontal, 300, "Mixing-chamber temperature", true},
        {Qt::Vertical, 250, "Mixing-chamber temperature", true},
        {Qt::Horizontal, 300, "time", false},
        {Qt::Horizontal, 1200, "Mixing-chamber temperature", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " on " + std::to_string(c.length));
        AxisData a(plotmodel::LimitSelection{}, info(0, 10, c.label, "K"), c.orientation == Qt::Horizontal, 0.015);
        AxisView view(c.orientation, a, false, {});
        // The length runs along the axis, so it is the width of a horizontal strip and the height
        // of a vertical one. The other side is 40 or 70 pixels.
        view.resize(c.orientation == Qt::Horizontal ? QSize(c.length, 40) : QSize(70, c.length));
        view.show();
        const PlotTheme t = plotThemeOf(view);
        const QString shown = view.labelText(t);
        EXPECT_TRUE(shown.endsWith(u" $\\;$ (K)"_s)) << shown.toStdString();
        EXPECT_EQ(shown.contains(u"\u2026"_s), c.cut) << shown.toStdString();
        // Measures the shortened text again with the font and size 17, markup included, since the
        // plain character count says little about the laid-out width.
        EXPECT_LE(LatexText(shown, latexBaseFont(t, 17), 17).size().width(), view.labelRoom());
        EXPECT_GT(view.labelRoom(), 0);
    }
}

TEST(AxisViews, YAxisDrawsTicksAlongItsHeight)
{
    AxisData y(plotmodel::LimitSelection{}, info(0, 10, "counts", ""), false, 0.015);
    bool got = true;
    AxisView view(Qt::Vertical, y, false, [&](bool v) { got = v; });
    view.resize(70, 300);
    view.show();
    EXPECT_GE(view.ticks().size(), 3U);
    const QImage img = view.grab().toImage();
    int marks = 0;
    for (const auto& [p, label] : view.ticks().entries()) {
        const int row = static_cast<int>(std::lround(p));
        // Only labelled ticks count, and the range test keeps positions outside the 300 rows away
        // from pixel(). Column 67 is within reach of a mark growing from the right edge.
        if (!label.isEmpty() && row >= 0 && row < 300 && dark(img, 67, row)) {
            ++marks;
        }
    }
    EXPECT_GE(marks, 3);
    view.logButton()->click();
    EXPECT_TRUE(got);
}

}  // namespace
}  // namespace sondrix::plotlib
