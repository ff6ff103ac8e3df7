// A theme change fades from a picture of the old look to the new one over 200 ms of a fake clock, lets
// every click through, and a second change during the fade starts from what is shown.
#include <chrono>

#include <QPalette>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/fake_clock.h"
#include "ui/app/theme_fade.h"

namespace sondrix::ui {
namespace {

using namespace std::chrono_literals;

class ThemeFadeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_.resize(200, 120);
        host_.setAutoFillBackground(true);
        button_ = new QPushButton(QStringLiteral("under"), &host_);
        button_->setGeometry(10, 10, 80, 30);
        paint(Qt::red);
        host_.show();
    }
    void paint(const QColor& color)
    {
        QPalette p = host_.palette();
        p.setColor(QPalette::Window, color);
        host_.setPalette(p);
    }
    // What the window shows where only the background is.
    QColor probe() { return host_.grab().toImage().pixelColor(180, 100); }

    testing::FakeClock clock_;
    QWidget host_;
    QPushButton* button_ = nullptr;
};

void expectNear(const QColor& actual, const QColor& expected, const char* what)
{
    EXPECT_LE(std::abs(actual.red() - expected.red()), 3) << what;
    EXPECT_LE(std::abs(actual.green() - expected.green()), 3) << what;
    EXPECT_LE(std::abs(actual.blue() - expected.blue()), 3) << what;
}

TEST_F(ThemeFadeTest, TheOldLookFadesIntoTheNewOneOver200Milliseconds)
{
    ThemeFade fade(&host_, clock_);
    fade.start();
    paint(Qt::blue);  // the new theme is in force at once
    const struct {
        std::chrono::milliseconds at;
        QColor shown;
        bool running;
    } cases[] = {
        {0ms, QColor(255, 0, 0), true},    {50ms, QColor(191, 0, 64), true},  {100ms, QColor(128, 0, 128), true},
        {150ms, QColor(64, 0, 191), true}, {200ms, QColor(0, 0, 255), false},
    };
    auto elapsed = 0ms;
    for (const auto& c : cases) {
        clock_.advance(c.at - elapsed);
        elapsed = c.at;
        fade.advance();
        EXPECT_EQ(fade.isRunning(), c.running) << c.at.count();
        expectNear(probe(), c.shown, "shown colour");
    }
    EXPECT_FALSE(fade.isVisible());
}

TEST_F(ThemeFadeTest, ClicksReachTheWindowBelowDuringTheFade)
{
    ThemeFade fade(&host_, clock_);
    fade.start();
    paint(Qt::blue);
    ASSERT_TRUE(fade.isVisible());
    EXPECT_EQ(host_.childAt(button_->geometry().center()), button_);
    EXPECT_TRUE(fade.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(fade.focusPolicy(), Qt::NoFocus);
}

TEST_F(ThemeFadeTest, ASecondChangeDuringTheFadeStartsFromWhatIsShown)
{
    ThemeFade fade(&host_, clock_);
    fade.start();
    paint(Qt::blue);
    clock_.advance(100ms);
    fade.advance();
    const QColor midway = probe();
    expectNear(midway, QColor(128, 0, 128), "midway");

    fade.start();
    paint(Qt::red);  // back to the first theme
    EXPECT_DOUBLE_EQ(fade.opacity(), 1.0);
    expectNear(probe(), midway, "no jump at the second change");
    clock_.advance(100ms);
    fade.advance();
    expectNear(probe(), QColor(191, 0, 64), "halfway from the mix to red");
    clock_.advance(100ms);
    fade.advance();
    EXPECT_FALSE(fade.isRunning());
    expectNear(probe(), QColor(255, 0, 0), "end");
}

}  // namespace
}  // namespace sondrix::ui
