#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "core/folders.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/storage_service.h"
#include "core/uncaught_errors.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/support/support_dialogs.h"

namespace sondrix::ui {
namespace {

using core::SettingsManager;
using sondrix::testing::runTask;
using sondrix::testing::waitUntil;

class SettingsDialogTest : public testing::TempHomeTest {
protected:
    void SetUp() override
    {
        runTask(SettingsManager::init());
        auto& storage = core::StorageService::instance();
        runTask(storage.initialize(core::getNoSqlDir()));
        storage.loadUserPrefs(QStringLiteral("srv::alice"));
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            delete qobject_cast<QDialog*>(w);
        }
    }
    static QDialog* openDialog(const QString& name)
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QDialog*>(w);
            if (d && d->objectName() == name && d->isVisible()) {
                return d;
            }
        }
        return nullptr;
    }
    static QPushButton* button(QWidget* in, const QString& text)
    {
        for (QPushButton* b : in->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }
};

TEST_F(SettingsDialogTest, SaveValidatesBothFieldsAndKeepsTheDialogOpenOnErrors)
{
    struct Case {
        const char* pattern;
        const char* width;
        const char* patternError;
        const char* widthError;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {"  *.h5  ", "100", "", ""},
        {"{*.hdf5, *.png}", "1000", "", ""},
        {"[a-z", "", "Invalid glob pattern", ""},
        {"{a,b", "300", "Invalid glob pattern", ""},
        {"", "99", "", "Width must be between 100 and 1000"},
        {"", "1001", "", "Width must be between 100 and 1000"},
        {"", "99999999999999999999999", "", "Width must be between 100 and 1000"},
        {"a}", "0", "Invalid glob pattern", "Width must be between 100 and 1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.width);
        const QString pattern = QString::fromUtf8(c.pattern);
        const QString width = QString::fromUtf8(c.width);
        EXPECT_EQ(settings::validateFilePattern(pattern).value_or(QString()), QString::fromUtf8(c.patternError));
        EXPECT_EQ(settings::validateTabWidth(width).value_or(QString()), QString::fromUtf8(c.widthError));

        SettingsDialogWidget widget;
        widget.filePatternField()->setText(pattern);
        widget.tabWidthField()->setText(width);
        bool closed = false;
        QObject::connect(&widget, &SettingsDialogWidget::closeRequested, [&] { closed = true; });
        const bool valid = !*c.patternError && !*c.widthError;
        EXPECT_EQ(widget.validateAndSave(), valid);
        EXPECT_EQ(closed, valid);
        EXPECT_EQ(widget.filePatternError()->isVisibleTo(&widget), *c.patternError != '\0');
        EXPECT_EQ(widget.filePatternError()->text(), QString::fromUtf8(c.patternError));
        EXPECT_EQ(widget.tabWidthError()->text(), QString::fromUtf8(c.widthError));
    }
}

TEST_F(SettingsDialogTest, SavingWritesTrimmedTextsAndTellsTheFollowers)
{
    const qint64 orderBefore = core::attributeOrderNotifier().value();
    runTask(settings::saveTextSettings(QStringLiteral("  *.h5  "), QStringLiteral("250"),
                                       QStringLiteral("Sample, , Temperature,Sample,")));
    EXPECT_EQ(SettingsManager::getFirstFileGlobPattern(), std::optional<QString>(QStringLiteral("*.h5")));
    EXPECT_EQ(SettingsManager::getMaxTabWidth(), std::optional<qint64>(250));
    EXPECT_EQ(core::maxTabWidthNotifier().value(), std::optional<qint64>(250));
    EXPECT_EQ(SettingsManager::getPriorityAttributes(),
              (QStringList{QStringLiteral("Sample"), QStringLiteral("Temperature"), QStringLiteral("Sample")}));
    EXPECT_EQ(core::attributeOrderNotifier().value(), orderBefore + 1);

    // Cleared fields (or blanks only) become none again.
    runTask(settings::saveTextSettings(QStringLiteral("   "), QString(), QString()));
    EXPECT_EQ(SettingsManager::getFirstFileGlobPattern(), std::nullopt);
    EXPECT_EQ(SettingsManager::getMaxTabWidth(), std::nullopt);
    EXPECT_EQ(core::maxTabWidthNotifier().value(), std::nullopt);
    EXPECT_TRUE(SettingsManager::getPriorityAttributes().isEmpty());
}

TEST_F(SettingsDialogTest, TheDialogFillsItsFieldsAndSavesOnlyOnSave)
{
    runTask(SettingsManager::setFirstFileGlobPattern(QStringLiteral("*.png")));
    runTask(SettingsManager::setMaxTabWidth(400));
    runTask(SettingsManager::setPriorityAttributes({QStringLiteral("A"), QStringLiteral("B")}));

    QWidget window;
    bool finished = false;
    core::detach([](QWidget* w, bool* done) -> QCoro::Task<> {
        co_await showSettingsDialog(w);
        *done = true;
    }(&window, &finished));
    QDialog* dialog = openDialog(QStringLiteral("SettingsDialog"));
    ASSERT_TRUE(dialog);
    auto* content = dialog->findChild<SettingsDialogWidget*>();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->filePatternField()->text(), QStringLiteral("*.png"));
    EXPECT_EQ(content->tabWidthField()->text(), QStringLiteral("400"));
    EXPECT_EQ(content->priorityField()->text(), QStringLiteral("A, B"));

    // A switch is written at once and stays written when the dialog is cancelled; the text is not saved.
    content->tabWidthField()->setText(QStringLiteral("500"));
    content->descriptionSwitch()->setChecked(true);
    ASSERT_TRUE(waitUntil([] { return SettingsManager::getIsDescriptionShownInDatasetTile(); }));
    EXPECT_EQ(core::datasetTileHeightNotifier().value(), 88.0);
    content->attributesSwitch()->setChecked(false);
    ASSERT_TRUE(waitUntil([] { return core::datasetTileHeightNotifier().value() == 73.0; }));
    content->gallerySwitch()->setChecked(true);
    ASSERT_TRUE(waitUntil([] { return core::galleryImageFitContainNotifier().value(); }));
    button(content, QStringLiteral("Cancel"))->click();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(SettingsManager::getMaxTabWidth(), std::optional<qint64>(400));
    EXPECT_TRUE(SettingsManager::getGalleryImageFitContain());
    EXPECT_FALSE(SettingsManager::getIsAttributesShownInDatasetTile());

    // Reopened: "Save" with a valid width closes and writes.
    finished = false;
    core::detach([](QWidget* w, bool* done) -> QCoro::Task<> {
        co_await showSettingsDialog(w);
        *done = true;
    }(&window, &finished));
    dialog = openDialog(QStringLiteral("SettingsDialog"));
    ASSERT_TRUE(dialog);
    content = dialog->findChild<SettingsDialogWidget*>();
    EXPECT_TRUE(content->descriptionSwitch()->isChecked());
    content->tabWidthField()->setText(QStringLiteral("500"));
    button(content, QStringLiteral("Save"))->click();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    ASSERT_TRUE(waitUntil([] { return SettingsManager::getMaxTabWidth() == std::optional<qint64>(500); }));
}

TEST_F(SettingsDialogTest, ResetPutsEveryPreferenceAndFieldBackButKeepsLastViewed)
{
    runTask(core::StorageService::instance().saveLastViewed(QStringLiteral("ds"), QStringLiteral("file")));
    runTask(SettingsManager::setMaxTabWidth(400));
    runTask(SettingsManager::setIsAttributesShownInDatasetTile(false));
    runTask(SettingsManager::setTrackLastFileViewed(false));
    runTask(SettingsManager::setGalleryImageFitContain(true));
    runTask(SettingsManager::setFirstFileGlobPattern(QStringLiteral("*.h5")));

    SettingsDialogWidget widget;
    widget.tabWidthField()->setText(QStringLiteral("777"));  // unsaved
    const qint64 orderBefore = core::attributeOrderNotifier().value();
    core::detach(widget.showResetConfirmationDialog());
    QDialog* confirm = openDialog(QStringLiteral("confirmDialog"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->windowTitle(), QStringLiteral("Reset all settings"));
    bool listsGlob = false;
    for (QLabel* l : confirm->findChildren<QLabel*>()) {
        listsGlob = listsGlob || l->text().contains(QString::fromUtf8("\u2022 First file to show (glob pattern)\n"));
    }
    EXPECT_TRUE(listsGlob);
    button(confirm, QStringLiteral("Reset"))->click();
    ASSERT_TRUE(waitUntil([&] { return widget.tabWidthField()->text().isEmpty(); }));

    EXPECT_EQ(SettingsManager::getMaxTabWidth(), std::nullopt);
    EXPECT_EQ(core::maxTabWidthNotifier().value(), std::nullopt);
    EXPECT_EQ(SettingsManager::getFirstFileGlobPattern(), std::nullopt);
    EXPECT_TRUE(SettingsManager::getTrackLastFileViewed());
    EXPECT_FALSE(core::galleryImageFitContainNotifier().value());
    EXPECT_TRUE(widget.filePatternField()->text().isEmpty());
    EXPECT_TRUE(widget.attributesSwitch()->isChecked());
    EXPECT_TRUE(widget.trackSwitch()->isChecked());
    EXPECT_FALSE(widget.gallerySwitch()->isChecked());
    EXPECT_EQ(core::attributeOrderNotifier().value(), orderBefore + 1);
    EXPECT_EQ(core::datasetTileHeightNotifier().value(), 73.0);
    EXPECT_EQ(core::StorageService::instance().getLastViewed(QStringLiteral("ds")),
              std::optional<QString>(QStringLiteral("file")));
}

TEST_F(SettingsDialogTest, ClearingLastViewedAsksFirstAndLeavesTheSwitch)
{
    auto& storage = core::StorageService::instance();
    runTask(storage.saveLastViewed(QStringLiteral("ds"), QStringLiteral("file")));
    SettingsDialogWidget widget;
    for (const bool confirmIt : {false, true}) {
        SCOPED_TRACE(confirmIt);
        core::detach(widget.showClearConfirmationDialog());
        QDialog* confirm = openDialog(QStringLiteral("confirmDialog"));
        ASSERT_TRUE(confirm);
        EXPECT_EQ(confirm->windowTitle(), QStringLiteral("Confirm Clear Data"));
        button(confirm, confirmIt ? QStringLiteral("Clear") : QStringLiteral("Cancel"))->click();
        ASSERT_TRUE(waitUntil([] { return !openDialog(QStringLiteral("confirmDialog")); }));
        EXPECT_TRUE(waitUntil([&] { return storage.getLastViewed(QStringLiteral("ds")).has_value() == !confirmIt; }));
    }
    EXPECT_TRUE(SettingsManager::getTrackLastFileViewed());
}

TEST(SettingsTexts, ExplanationsCarryEveryExampleAndEndAsWritten)
{
    const QString glob = settings::globPatternExplanation();
    EXPECT_TRUE(
        glob.startsWith(QStringLiteral("Here are several examples of glob patterns to match file names:\n\n"
                                       "*.hdf5\nMatches any file ending with `.hdf5`.\n")));
    EXPECT_TRUE(glob.endsWith(QStringLiteral("`config.xml`.\n\n")));
    EXPECT_EQ(glob.count(QStringLiteral("\n\n")), 10);
    EXPECT_TRUE(settings::resetConfirmationText().endsWith(QStringLiteral("server/login.\n\nContinue?")));
}

}  // namespace
}  // namespace sondrix::ui
