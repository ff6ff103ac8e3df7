#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include "plotlib/plots/generic/complex_mapping_toolbar.h"
#include "plotlib/plots/generic/log_scale_warning.h"
#include "support/qt_print.h"

namespace sondrix::plotlib {
namespace {

using plotmodel::ComplexMapping;
using plotmodel::ComplexMappingMode;

struct Toolbar {
    explicit Toolbar(ComplexMapping mapping, bool complex = true)
        : bar(mapping, complex, [this](const ComplexMapping& m) { sent.push_back(m); })
    {
        bar.show();
    }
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
    EXPECT_EQ(t.sent.back(), (ComplexMapping{ComplexMappingMode::real, 0.0}));
    // Before the plot comes back with the new mapping, "∠" still sends the slider's 0.5.
    t.button(QStringLiteral("∠"))->click();
    EXPECT_EQ(t.sent.back(), (ComplexMapping{ComplexMappingMode::customAngle, 0.5}));
    // Rebuilt with angle 0: the slider takes it.
    t.bar.setMapping({ComplexMappingMode::real, 0.0});
    t.button(QStringLiteral("∠"))->click();
    EXPECT_EQ(t.sent.back(), (ComplexMapping{ComplexMappingMode::customAngle, 0.0}));
    EXPECT_TRUE(t.button(QStringLiteral("Re"))->isChecked());
}

TEST(ComplexMappingToolbar, EverySliderMoveSendsOneMapping)
{
    Toolbar t({ComplexMappingMode::customAngle, 0.0});
    auto* slider = t.bar.findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->isVisible());
    slider->setValue(slider->maximum() / 4);
    slider->setValue(-slider->maximum() / 4);
    ASSERT_EQ(t.sent.size(), 2u);
    EXPECT_EQ(t.sent.back(), (ComplexMapping{ComplexMappingMode::customAngle, -0.25}));
    EXPECT_DOUBLE_EQ(t.bar.customAngle(), -0.25);
}

TEST(LogScaleWarningWidget, EmptyWithoutAWarning)
{
    plotmodel::PlotSettings settings;
    LogScaleWarning none(settings, plotmodel::AxisScaleMode::linear, plotmodel::AxisScaleMode::linear,
                         plotmodel::AxisScaleMode::linear);
    EXPECT_EQ(none.size(), QSize(0, 0));
    settings.xLog = true;
    LogScaleWarning warning(settings, plotmodel::AxisScaleMode::linear, plotmodel::AxisScaleMode::linear,
                            plotmodel::AxisScaleMode::linear);
    EXPECT_EQ(warning.text(), QStringLiteral("log(x): error (non-positive data)"));
}

}  // namespace
}  // namespace sondrix::plotlib
