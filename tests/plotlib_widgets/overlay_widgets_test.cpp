/*
 * Tests three small widgets that lie over or beside a plot: the toolbar choosing how complex data
 * become real numbers, the cursor read-out and the log scale warning. The toolbar reports choices
 * through a callback, which a fixture collects in a list. It does not take a choice as its own
 * state until setMapping is called, so the tests separate what was sent from what is shown.
 */
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include "plotlib/plots/generic/complex_mapping_toolbar.h"
#include "plotlib/plots/generic/cursor_tracker.h"
#include "plotlib/plots/generic/log_scale_warning.h"
#include "support/qt_print.h"

namespace sondrix::plotlib {
namespace {

using plotmodel::ComplexMapping;
using plotmodel::ComplexMappingMode;

// The list is declared before the bar because the bar's callback writes into it; it therefore
// exists first and is destroyed last.
struct Toolbar {
    explicit Toolbar(ComplexMapping mapping, bool complex = true)
        : bar(mapping, complex, [this](const ComplexMapping& m) { sent.push_back(m); })
    {
        bar.show();
    }
    // Finds a button by its exact text and gives null if there is none. The tests use the result
    // directly, so a changed label ends in a crash and not in a failed check.
    QPushButton* button(const QString& label) const
    {
        for (auto* b : bar.findChildren<QPushButton*>()) {
            if (b->text() == label) {
                return b;
            }
        }
        return nullptr;
    }
    std::vector<ComplexMapping> sent;
    ComplexMappingToolbar bar;
};

TEST(ComplexMappingToolbar, TakesNoSpaceForRealData)
{
    Toolbar t({ComplexMappingMode::magnitude, 0}, false);
    EXPECT_EQ(t.bar.size(), QSize(0, 0));
    EXPECT_TRUE(t.bar.findChildren<QPushButton*>().isEmpty());
}

TEST(ComplexMappingToolbar, ModeButtonsSendTheAngleOnlyForTheCustomAngle)
{
    Toolbar t({ComplexMappingMode::customAngle, 0.5});
    t.button(QStringLiteral("Re"))->click();
    ASSERT_EQ(t.sent.size(), 1u);
    // The 0.5 is not carried along: modes other than the custom angle send 0.
    EXPECT_EQ(t.sent.back(), (ComplexMapping{ComplexMappingMode::real, 0.0}));
    // Before the plot comes back with the new mapping, "∠" still sends the slider's 0.5.
    t.button(QStringLiteral("∠"))->click();
    EXPECT_EQ(t.sent.back(), (ComplexMapping{ComplexMappingMode::customAngle, 0.5}));
    // Rebuilt with angle 0: the slider takes it.
    t.bar.setMapping({ComplexMappingMode::real, 0.0});
    t.button(QStringLiteral("∠"))->click();
    EXPECT_EQ(t.sent.back(), (ComplexMapping{ComplexMappingMode::customAngle, 0.0}));
    // The checked button follows the mapping last set, so clicking "∠" alone does not move the
    // mark.
    EXPECT_TRUE(t.button(QStringLiteral("Re"))->isChecked());
}

TEST(ComplexMappingToolbar, EverySliderMoveSendsOneMapping)
{
    Toolbar t({ComplexMappingMode::customAngle, 0.0});
    auto* slider = t.bar.findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->isVisible());
    // The angle is the slider value divided by its maximum, so minus a quarter of it gives -0.25.
    // QSlider signals changed values only; both moves count because they differ from the position
    // before.
    slider->setValue(slider->maximum() / 4);
    slider->setValue(-slider->maximum() / 4);
    ASSERT_EQ(t.sent.size(), 2u);
    EXPECT_EQ(t.sent.back(), (ComplexMapping{ComplexMappingMode::customAngle, -0.25}));
    EXPECT_DOUBLE_EQ(t.bar.customAngle(), -0.25);
}

// A read-out line too long for the plot is cut with an ellipsis; one that fits shows whole.
TEST(CursorTrackerWidget, LinesTooLongAreCutWithAnEllipsis)
{
    plotmodel::AxisInfo xi;
    xi.minVal = 0;
    xi.maxVal = 1;
    xi.unit = QStringLiteral("s");
    AxisData x(plotmodel::LimitSelection{}, xi, true, 0.0);
    AxisData y(plotmodel::LimitSelection{}, xi, false, 0.0);
    CursorTracker tracker(x, y);
    tracker.setHoverValue(QPointF(0.25, 0.5));
    const QString full = tracker.lines().x;
    // An empty line would make the comparisons below pass or fail for the wrong reason.
    ASSERT_FALSE(full.isEmpty());
    for (const int width : {400, 30}) {
        tracker.resize(width, 50);
        tracker.show();
        const QString shown = tracker.line(0)->shownText();
        if (width == 400) {
            EXPECT_EQ(shown, full);
        } else {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            // Measured with the label's own font, since the cut depends on pixel width and not on
            // the number of characters.
            EXPECT_LE(tracker.line(0)->fontMetrics().horizontalAdvance(shown), tracker.line(0)->width());
        }
    }
    // The read-out lies over the axes: the pointer passes through it.
    EXPECT_TRUE(tracker.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(LogScaleWarningWidget, EmptyWithoutAWarning)
{
    plotmodel::PlotSettings settings;
    LogScaleWarning none(settings, plotmodel::AxisScaleMode::linear, plotmodel::AxisScaleMode::linear,
                         plotmodel::AxisScaleMode::linear);
    EXPECT_EQ(none.size(), QSize(0, 0));
    // The settings now ask for a log x axis while the axis passed in is still linear. That
    // mismatch is what the warning reports.
    settings.xLog = true;
    LogScaleWarning warning(settings, plotmodel::AxisScaleMode::linear, plotmodel::AxisScaleMode::linear,
                            plotmodel::AxisScaleMode::linear);
    EXPECT_EQ(warning.text(), QStringLiteral("log(x): error (non-positive data)"));
}

}  // namespace
}  // namespace sondrix::plotlib
