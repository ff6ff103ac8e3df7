// The browser page: the panel width, the ranking toggles, and creating a dataset from the page until it
// opens in the tab area.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/storage_service.h"
#include "page_fixture.h"
#include "support/app_services.h"
#include "ui/browser/page/browser_page.h"
#include "ui/dataset_actions/dataset_editor.h"
#include "ui/opened/header/dataset_header.h"
#include "ui/opened/multi_tab.h"
#include "ui/widgets/editable_text_widget.h"

namespace sondrix::ui::browserpage::testing {
namespace {

TEST(PanelWidth, FirstWidthAndDraggedWidth)
{
    // A saved width is taken as it is, so 500 stays 500 in a window of 1000. Without one the width
    // depends on the window: the narrow window of 600 gives 220 and the wide one of 2000 gives
    // 330.
    const struct {
        std::optional<double> saved;
        double window;
        double width;
    } first[] = {{std::nullopt, 1000, 260}, {std::nullopt, 2000, 330}, {std::nullopt, 600, 220}, {500, 1000, 500}};
    for (const auto& c : first) {
        EXPECT_DOUBLE_EQ(initialPanelWidth(c.saved, c.window), c.width) << c.window;
    }
    // The drag is added and the sum is held between 220 and 1000: 260 + 40 = 300, 260 - 500 = -240
    // becomes 220, and 260 + 5000 = 5260 becomes 1000.
    const struct {
        double width;
        double dx;
        double result;
    } drags[] = {{260, 40, 300}, {260, -500, 220}, {260, 5000, 1000}};
    for (const auto& c : drags) {
        EXPECT_DOUBLE_EQ(draggedPanelWidth(c.width, c.dx), c.result) << c.dx;
    }
}

class BrowserPageTest : public PageTest {
protected:
    // The window owns the page, so the returned pointer is dead after window_.reset() or another
    // call to makePage. A plain QWidget takes the place of the dataset list.
    BrowserPage* makePage()
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(1000, 700);
        auto* page = new BrowserPage(
            sondrix::testing::processWideServices(&opened_),
            [](sondrix::browser::DsListNotifier&, QWidget* parent) { return new QWidget(parent); }, window_.get());
        // The window has no layout to size the page, so it is done by hand. The width of 1000 is
        // what leads to the first panel width of 260.
        page->resize(window_->size());
        window_->show();
        return page;
    }
    // Declared before window_ and therefore destroyed after it, because the page's services hold a
    // pointer to it.
    datasets::OpenedDatasetsNotifier opened_;
    std::unique_ptr<QWidget> window_;
};

TEST_F(BrowserPageTest, DraggedWidthIsSavedForTheNextStart)
{
    // Storage and the user's preferences are loaded before the page is built, so that the width
    // can be written and read back.
    runTask(core::StorageService::instance().initialize(core::getNoSqlDir()));
    core::StorageService::instance().loadUserPrefs(QStringLiteral("Local::tester"));
    auto* page = makePage();
    ASSERT_TRUE(page->panelWidth());
    EXPECT_DOUBLE_EQ(*page->panelWidth(), 260);
    page->dragHandleBy(5000);
    EXPECT_DOUBLE_EQ(*page->panelWidth(), 1000);
    // The width is saved in the background, so the test waits for it before destroying the page.
    ASSERT_TRUE(waitUntil([] { return core::SettingsManager::getDsListPanelWidth() == std::optional<double>(1000); }));
    // With the first page gone, the next one can get its 1000 only from the settings.
    window_.reset();
    auto* next = makePage();
    EXPECT_DOUBLE_EQ(*next->panelWidth(), 1000);
    window_.reset();
}

TEST_F(BrowserPageTest, RankingTogglesWriteTheFilterAndFollowIt)
{
    auto* page = makePage();
    auto& q = QuerySelectionNotifier::instance();
    // The steps build on each other. The first presses nothing and checks the initial state.
    // Favourite switches between 1 and no filter, hidden between -1 and 0, and pressing hidden
    // while favourite is on replaces 1 with -1, which also turns the favourite tip back.
    const struct {
        const char* press;
        std::optional<qint64> ranking;
        const char* favouriteTip;
        const char* hiddenTip;
    } steps[] = {
        {"", std::nullopt, "Show favourite", "Show hidden datasets"},
        {"favourite", 1, "Show all", "Show hidden datasets"},
        {"favourite", std::nullopt, "Show favourite", "Show hidden datasets"},
        {"favourite", 1, "Show all", "Show hidden datasets"},
        {"hidden", -1, "Show favourite", "Hide hidden datasets"},
        // 0 stays 0: listed like no filter locally, but sent to the server as 0.
        {"hidden", 0, "Show favourite", "Show hidden datasets"},
        {"hidden", -1, "Show favourite", "Hide hidden datasets"},
    };
    for (const auto& s : steps) {
        const std::string press = s.press;
        if (press == "favourite") {
            page->favouriteToggle()->click();
        } else if (press == "hidden") {
            page->hiddenToggle()->click();
        }
        EXPECT_EQ(q.rankingFilter(), s.ranking) << press;
        EXPECT_EQ(page->favouriteToggle()->toolTip(), QString::fromUtf8(s.favouriteTip)) << press;
        EXPECT_EQ(page->hiddenToggle()->toolTip(), QString::fromUtf8(s.hiddenTip)) << press;
    }
    // Set directly instead of through a toggle, to show that the search carries 0 as a real value
    // and does not turn it into an absent one.
    q.setRankingFilter(0);
    EXPECT_EQ(q.getDatsetSearch()->ranking, std::optional<qint64>(0));
}

// Neither a server nor a scope is set up, so the refusal shows in the log and in the missing
// dialog.
TEST_F(BrowserPageTest, CreatingWithoutAScopeOpensNothing)
{
    auto* page = makePage();
    page->newDatasetButton()->click();
    EXPECT_FALSE(page->createDialog());
    EXPECT_TRUE(appLog().contains(QStringLiteral("Cannot create a dataset: no scope selected.")));
}

TEST_F(BrowserPageTest, CreatedDatasetIsSavedAndOpenedInATab)
{
    withServer();
    auto* page = makePage();
    // The scope is selected after the page was built, so the button has to work with the selection
    // at the time of the click.
    selectLabScope();
    page->newDatasetButton()->click();
    DatasetEditorDialog* dialog = page->createDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Create dataset"));
    DatasetEditorWidget* editor = dialog->editor();
    // Copied now, because the editor and its controller go away with the dialog once the save
    // succeeds.
    const QString uuid = editor->controller().dataset()->uuid;
    EXPECT_EQ(uuid, uuid.toLower());
    // 36 is the plain form, 32 hex digits and 4 hyphens; braces around it would make 38.
    EXPECT_EQ(uuid.size(), 36);
    EXPECT_EQ(editor->controller().dataset()->creator, seed::kAdmin);

    // The field already holds a name, so it is selected first; otherwise the typed text would be
    // added to it.
    editor->nameField()->selectAll();
    QTest::keyClicks(editor->nameField(), QStringLiteral("Bench run"));
    // Two presses in a row start one save.
    editor->saveButton()->click();
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    // Called directly because a disabled button ignores clicks. This way the guard against a
    // second save is tested and not just the button's state.
    editor->startSave();
    ASSERT_TRUE(waitUntil([&] { return opened_.currentViewDataset() != nullptr; }));
    EXPECT_EQ(opened_.currentViewDataset()->datasetUuid(), uuid);
    EXPECT_EQ(opened_.currentViewDataset()->name(), QStringLiteral("Bench run"));
    // Saving a new dataset takes one POST and one PATCH, so a second save would show up here as an
    // extra request.
    EXPECT_EQ(requests("/api/v2/dataset/", "POST"), 1);
    EXPECT_EQ(requests("/api/v2/dataset/", "PATCH"), 1);
    // Waited for separately, since the dataset can be open in its tab before the dialog has gone.
    ASSERT_TRUE(waitUntil([&] { return !page->createDialog(); }));
    auto* tabs = window_->findChild<opened::MultiTab*>();
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->tabBar()->count(), 1);
    EXPECT_EQ(tabs->tabBar()->tabText(0), QStringLiteral("Bench run"));
    auto* header = tabs->currentPanel()->findChild<opened::DatasetHeader*>();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->nameEditor()->text(), QStringLiteral("Bench run"));
}

TEST_F(BrowserPageTest, CopyFromLastWithNothingElseLoadedSaysSo)
{
    withServer();
    auto* page = makePage();
    selectLabScope();
    page->newDatasetButton()->click();
    ASSERT_TRUE(page->createDialog());
    // The server has seeded datasets, but the page was built with an empty widget for its list, so
    // none is loaded to copy from.
    page->createDialog()->editor()->copyFromLast();
    EXPECT_EQ(snackText(), QStringLiteral("No other dataset to copy from."));
}

}  // namespace
}  // namespace sondrix::ui::browserpage::testing
