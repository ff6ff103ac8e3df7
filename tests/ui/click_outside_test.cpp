#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "support/run_task.h"
#include "ui/widgets/click_outside.h"
#include "ui_test_window.h"

using namespace sondrix::ui;
using sondrix::testing::HostWindow;
using sondrix::testing::waitUntil;

namespace {

struct DialogProbe {
    explicit DialogProbe(QWidget* parent) : dialog(new QDialog(parent))
    {
        dialog->resize(200, 120);
        auto* column = new QVBoxLayout(dialog);
        inside = new QPushButton(QStringLiteral("inside"), dialog);
        column->addWidget(inside);
        QObject::connect(dialog, &QDialog::finished, dialog, [this](int result) { results.push_back(result); });
    }

    QDialog* dialog;
    QPushButton* inside;
    std::vector<int> results;
};

// Runs the event loop for a short while so that a wrongly deferred close would have happened.
void settle()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 150) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

}  // namespace

// A dialog that does not block the window (presses on a blocked window are checked under X11 below).
TEST(ClickOutside, APressOnAnotherWindowCancelsTheDialogAndAPressInsideDoesNot)
{
    HostWindow host;
    host.put(new QLabel(QStringLiteral("page")));
    ASSERT_TRUE(host.show());
    DialogProbe probe(host.window());
    closeOnClickOutside(probe.dialog);
    closeOnClickOutside(probe.dialog);  // a second call adds nothing
    probe.dialog->move(host.window()->frameGeometry().topRight() + QPoint(40, 0));
    probe.dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(probe.dialog));

    QTest::mouseClick(probe.inside, Qt::LeftButton);
    settle();
    EXPECT_TRUE(probe.dialog->isVisible());
    EXPECT_TRUE(probe.results.empty());

    QTest::mouseClick(host.blank(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !probe.results.empty(); }));
    EXPECT_EQ(probe.results, std::vector<int>{QDialog::Rejected});
    EXPECT_FALSE(probe.dialog->isVisible());

    // Shown again, it closes again: the watch follows every showing.
    probe.dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(probe.dialog));
    QTest::mouseClick(host.otherField(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return probe.results.size() == 2; }));
    EXPECT_EQ(probe.results.back(), QDialog::Rejected);
}

TEST(ClickOutside, AWindowOpenedAboveTheDialogTakesThePressInstead)
{
    HostWindow host;
    host.put(new QLabel(QStringLiteral("page")));
    ASSERT_TRUE(host.show());
    DialogProbe probe(host.window());
    closeOnClickOutside(probe.dialog);
    probe.dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(probe.dialog));

    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Sure?"), QStringLiteral("Really?"),
                                QMessageBox::Yes | QMessageBox::No, probe.dialog);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(host.blank(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(probe.dialog->isVisible());
    EXPECT_TRUE(probe.results.empty());
    box->close();
}

TEST(ClickOutside, AClosedOrDestroyedDialogLeavesPressesAlone)
{
    HostWindow host;
    auto* button = host.put(new QPushButton(QStringLiteral("page button")));
    ASSERT_TRUE(host.show());
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    {
        DialogProbe probe(host.window());
        closeOnClickOutside(probe.dialog);
        probe.dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(probe.dialog));
        probe.dialog->hide();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(clicks, 1);
        EXPECT_TRUE(probe.results.empty());
        probe.dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(probe.dialog));
        delete probe.dialog;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_EQ(clicks, 2);
}

// A real click of the X server's pointer on the main window while a modal dialog blocks it: the toolkit
// drops such presses before any event filter, so this checks the raw-event path. Runs only on the xcb
// platform (a ctest entry starts it under a virtual display) and needs xdotool.
TEST(ClickOutsideX11, ARealClickOnTheBlockedWindowCancelsTheDialog)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "needs an X display";
    }
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty()) {
        GTEST_SKIP() << "needs xdotool";
    }
    QWidget window;
    window.setGeometry(0, 0, 700, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    DialogProbe probe(&window);
    closeOnClickOutside(probe.dialog);
    probe.dialog->setGeometry(300, 200, 200, 120);
    probe.dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(probe.dialog));

    auto click = [&](QPoint at) {
        QProcess::execute(xdotool, {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                    QStringLiteral("click"), QStringLiteral("1")});
    };
    click(probe.dialog->geometry().center());
    settle();
    EXPECT_TRUE(probe.dialog->isVisible());
    EXPECT_TRUE(probe.results.empty());

    click(QPoint(40, 40));
    ASSERT_TRUE(waitUntil([&] { return !probe.results.empty(); }));
    EXPECT_EQ(probe.results, std::vector<int>{QDialog::Rejected});
}
