/*
 * Lets exceptions escape from a timer callback, a paint event and a detached coroutine, then reads
 * the application log to see how each was reported. An error while painting is put down to the UI
 * framework, the other two to the runtime.
 */
#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "core/app_logger.h"
#include "core/folders.h"
#include "core/uncaught_errors.h"
#include "support/app_log.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCoro/QCoroTimer>

namespace core = sondrix::core;
namespace st = sondrix::testing;

namespace {

class UncaughtErrorTest : public st::TempHomeTest {
protected:
    QString appLog() const { return sondrix::testing::appLogText(); }
};

TEST_F(UncaughtErrorTest, ErrorThrownInATimerCallbackIsLoggedOnceAndTheAppGoesOn)
{
    bool after = false;
    QTimer::singleShot(0, [] { throw std::runtime_error("timer went wrong"); });
    // Due after the throwing timer, so reaching it shows that the event loop survived the
    // exception.
    QTimer::singleShot(20, [&] { after = true; });
    ASSERT_TRUE(st::waitUntil([&] { return after; }));
    const QString log = appLog();
    EXPECT_EQ(log.count(QLatin1String("Uncaught error from the runtime")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("timer went wrong")));
}

TEST_F(UncaughtErrorTest, ErrorThrownWhilePaintingIsReportedAsAFrameworkError)
{
    struct BadWidget : QWidget {
        void paintEvent(QPaintEvent*) override { throw std::logic_error("paint failed"); }
    } widget;
    widget.resize(10, 10);
    // grab() paints at once, so the log can be read without waiting.
    widget.grab();
    EXPECT_TRUE(appLog().contains(QLatin1String("Uncaught error from the UI framework")));
}

QCoro::Task<> failingLater()
{
    // The suspension lets detach() return first, so the exception has no caller left to reach.
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    throw std::runtime_error("detached failure");
}

TEST_F(UncaughtErrorTest, DetachedCoroutineFailureIsReported)
{
    core::detach(failingLater());
    ASSERT_TRUE(st::waitUntil([&] { return appLog().contains(QLatin1String("detached failure")); }));
    EXPECT_TRUE(appLog().contains(QLatin1String("Uncaught error from the runtime")));
}

}  // namespace
