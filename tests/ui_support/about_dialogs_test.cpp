#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "core/settings_manager.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/support/about_dialogs.h"

namespace sondrix::ui {
namespace {

class AboutDialogs : public testing::TempHomeTest {
protected:
    void SetUp() override { testing::runTask(core::SettingsManager::init()); }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            delete qobject_cast<QDialog*>(w);
        }
    }
};

QDialog* openDialog(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == QLatin1String(name) && d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}

QPushButton* button(QWidget* in, const QString& text)
{
    for (QPushButton* b : in->findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

TEST_F(AboutDialogs, AboutNamesTheServerAndVersionAndLeadsToTheLicences)
{
    EXPECT_EQ(aboutServerText(), QStringLiteral("You are currently connected to server: null."));
    EXPECT_TRUE(aboutVersionText().startsWith(QStringLiteral("The current version of sondrix is:         \t\t\t\t")));
    EXPECT_TRUE(aboutVersionText().endsWith(QStringLiteral(" .")));

    QWidget window;
    showAboutDialog(&window);
    QDialog* about = openDialog("AboutDialog");
    ASSERT_TRUE(about);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About your sondrix"));
    ASSERT_TRUE(button(about, QStringLiteral("View all sondrix Releases")));
    button(about, QStringLiteral("Show License"))->click();
    QDialog* license = openDialog("LicenseDialog");
    ASSERT_TRUE(license);
    EXPECT_TRUE(about->isVisible());  // the about dialog stays beneath
    auto* text = license->findChild<QPlainTextEdit*>(QStringLiteral("licenseText"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("Sondrix")));
    button(license, QStringLiteral("Show all licenses of used packages"))->click();
    ASSERT_TRUE(openDialog("AllLicensesDialog"));
}

TEST_F(AboutDialogs, DialogsOpenLargeEnoughForTheirTexts)
{
    QWidget window;
    showAboutDialog(&window);
    QDialog* about = openDialog("AboutDialog");
    ASSERT_TRUE(about);
    about->layout()->activate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    // Each text on its own single line.
    for (const QString& text : {aboutServerText(), aboutVersionText()}) {
        QLabel* label = nullptr;
        for (QLabel* l : about->findChildren<QLabel*>()) {
            if (l->text() == text) {
                label = l;
            }
        }
        ASSERT_TRUE(label) << text.toStdString();
        EXPECT_LT(label->height(), 2 * label->fontMetrics().lineSpacing()) << text.toStdString();
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(QStringLiteral("0.1.0-alpha")) * 3);
    }
    EXPECT_LE(about->findChild<QScrollArea*>()->width(), 600);

    button(about, QStringLiteral("Show License"))->click();
    QDialog* license = openDialog("LicenseDialog");
    ASSERT_TRUE(license);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(license));
    auto* text = license->findChild<QPlainTextEdit*>(QStringLiteral("licenseText"));
    ASSERT_TRUE(text);
    // The longest licence line fits across (up to 800 px) and many lines show at once.
    int longest = 0;
    for (const QString& line : text->toPlainText().split(QLatin1Char('\n'))) {
        longest = std::max(longest, text->fontMetrics().horizontalAdvance(line));
    }
    EXPECT_GE(text->viewport()->width(), std::min(longest, 700));
    EXPECT_LE(text->width(), 800);
    EXPECT_GE(text->viewport()->height(), 15 * text->fontMetrics().lineSpacing());
    EXPECT_FALSE(text->horizontalScrollBar()->isVisible());
}

class SyncAgent : public testing::TempHomeTest {};

TEST_F(SyncAgent, TheNameReachesTheScriptAsOneArgumentAndBadNamesAreRefused)
{
    // Without conda or a matching virtual environment, the script says so and names what it was given.
    SyncAgentPage page;
    EXPECT_EQ(page.environmentField()->text(), QStringLiteral("base"));
    const QString tricky = QStringLiteral("my env \"$(touch pwned)\"; x");
    page.environmentField()->setText(tricky);
    QSignalSpy done(&page, &SyncAgentPage::finished);
    page.launchButton()->click();
    EXPECT_FALSE(page.launchButton()->isEnabled());
    ASSERT_TRUE(done.wait(20000));
    EXPECT_TRUE(page.launchButton()->isEnabled());
    EXPECT_TRUE(page.outputText().startsWith(
        QStringLiteral("Launch command executed. \nThe python sync GUI will pop up in a moment. \n")));
    EXPECT_TRUE(page.outputText().contains(QStringLiteral("'") + tricky + QStringLiteral("'")) ||
                page.outputText().contains(tricky))
        << page.outputText().toStdString();
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));

    for (const QString& bad : {QString(), QStringLiteral("base\nrm"), QStringLiteral("a\tb")}) {
        page.environmentField()->setText(bad);
        testing::runTask(page.launchSync());
        EXPECT_TRUE(page.outputText().startsWith(QStringLiteral("Error: "))) << page.outputText().toStdString();
    }
}

}  // namespace
}  // namespace sondrix::ui
