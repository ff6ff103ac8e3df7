// The editor and copy-from dialogs as the user drives them: keys, required rows, picking a source.
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "page_fixture.h"
#include "support/app_services.h"
#include "ui/dataset_actions/copy_from_dialog.h"
#include "ui/dataset_actions/dataset_editor.h"

namespace sondrix::ui::browserpage::testing {
namespace {

using sondrix::browser::testing::uid;

// The number sets both the uid and the collection time, one second per step, so a higher number is
// a more recent dataset. Tests can still fill in keywords, attributes or the scope through the
// returned pointer.
DatasetDBPtr dataset(int n, const char* name, const char* description = "")
{
    auto d = std::make_shared<DatasetDB>();
    d->uuid = uid(n);
    d->name = QString::fromUtf8(name);
    d->description = QString::fromUtf8(description);
    d->collected = rest::UtcDateTime::fromSecondsSinceEpoch(qint64(1'700'000'000) + n);
    return d;
}

// Gives the dialogs a visible window of known size to open over. The sizes and press positions in
// the tests are relative to it.
class EditorDialogTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        window.resize(900, 700);
        window.show();
    }
    void TearDown() override
    {
        // The factory outlives a single test, while the lambdas that tests install may refer to
        // their local variables. It is cleared here so that no later test calls one of them.
        setPickListFactory({});
        PageTest::TearDown();
    }
    QWidget window;
};

TEST_F(EditorDialogTest, EscapeDiscardsAndCopyingAFilledFormAsksFirst)
{
    sondrix::browser::DsListNotifier list;
    const auto edited = dataset(1, "Run 7", "cold");
    edited->keywords = {QStringLiteral("t")};
    edited->attributes.set(QStringLiteral("a"), QStringLiteral("1"));
    // The edited dataset is in the list as well, so copying has to pass over it. Of the other two,
    // number 3 is one second younger than number 2 and is the one to copy from.
    list.addDatasets({edited, dataset(2, "Older"), dataset(3, "Latest", "warm")});
    int saved = 0;
    auto* dialog = showEditDsDialog(
        sondrix::testing::processWideServices(), &window, edited, [&] { ++saved; }, &list, false);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Edit dataset: Run 7"));

    // Every field is filled: the copy asks, and "Cancel" leaves the form alone.
    dialog->editor()->copyFromLast();
    // The box is waited for because it need not be there when copyFromLast returns.
    ASSERT_TRUE(waitUntil([&] { return dialog->findChild<QMessageBox*>(QStringLiteral("confirmDialog")); }));
    auto* box = dialog->findChild<QMessageBox*>(QStringLiteral("confirmDialog"));
    EXPECT_EQ(box->text(), QStringLiteral("This action will override the current attributes."));
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == QStringLiteral("Cancel")) {
            b->click();
        }
    }
    EXPECT_EQ(dialog->editor()->nameField()->text(), QStringLiteral("Run 7"));

    dialog->editor()->copyFromLast();
    // The first box has the same name and may still exist, hidden, for a moment. The search is
    // repeated until it finds a visible one, so that "Continue" is not clicked on the dismissed
    // box.
    ASSERT_TRUE(waitUntil([&] {
        box = dialog->findChild<QMessageBox*>(QStringLiteral("confirmDialog"));
        return box && box->isVisible();
    }));
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == QStringLiteral("Continue")) {
            b->click();
        }
    }
    // The most recent other dataset, and all of its fields.
    EXPECT_EQ(dialog->editor()->nameField()->text(), QStringLiteral("Latest"));
    EXPECT_EQ(dialog->editor()->descriptionField()->toPlainText(), QStringLiteral("warm"));
    // The source has no keywords, so the "t" of the form must be gone: copying replaces the fields
    // and does not merge them.
    EXPECT_TRUE(dialog->editor()->controller().tags().isEmpty());

    // The dialog may be deleted once it closes, so it is watched through a guarded pointer;
    // deleted and merely hidden both count as closed.
    QPointer<DatasetEditorDialog> guard(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return guard.isNull() || !guard->isVisible(); }));
    EXPECT_EQ(saved, 0);
    // The form showed "Latest" when it was discarded, but the dataset it was opened for still has
    // its old name: edits stay in the form until they are saved.
    EXPECT_EQ(edited->name, QStringLiteral("Run 7"));
}

TEST_F(EditorDialogTest, RequiredKeyFieldsAreReadOnlyAndHaveNoRemoveButton)
{
    withServer();
    // The scope is selected, and set on the dataset, before the dialog opens, because the required
    // rows are expected to be in the form from the start.
    selectLabScope();
    const auto d = dataset(4, "New Dataset");
    d->scopeUuid = seed::kLabScope;
    auto* dialog = showEditDsDialog(sondrix::testing::processWideServices(), &window, d, {}, nullptr, true);
    QStringList readOnly;
    for (QLineEdit* key : dialog->findChildren<QLineEdit*>(QStringLiteral("keyField"))) {
        if (key->isReadOnly()) {
            readOnly << key->text();
        }
    }
    // The list is compared as a whole, so an extra read-only key, a missing one or a different
    // order fails the test.
    EXPECT_EQ(readOnly, (QStringList{QStringLiteral("sample"), QStringLiteral("setup")}));
    int removable = 0;
    for (QToolButton* b : dialog->findChildren<QToolButton*>()) {
        // A button that exists but is hidden is accepted; what counts is whether the user could
        // press it.
        if (b->toolTip() == QStringLiteral("Remove Attribute") && b->isVisible()) {
            ++removable;
        }
    }
    EXPECT_EQ(removable, 0);
}

// The create editor opens at the form's width and tall enough to show it whole, within the window it opens over.
TEST_F(EditorDialogTest, TheEditorOpensLargeEnoughForItsForm)
{
    withServer();
    selectLabScope();
    const auto d = dataset(5, "New Dataset");
    d->scopeUuid = seed::kLabScope;
    auto* dialog = showEditDsDialog(sondrix::testing::processWideServices(), &window, d, {}, nullptr, true);
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    // "Copy from last dataset" is in view without scrolling, once the editor has fitted itself to its form
    // (on the next turn of the event loop) and the layouts have settled.
    QPushButton* copyLast = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("Copy from last dataset")) {
            copyLast = b;
        }
    }
    ASSERT_NE(copyLast, nullptr);
    auto* scroll = dialog->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Both conditions must hold at the same time: a scroll range of 0 means that nothing is cut
    // off, and the lower left corner of the button, converted to viewport coordinates, has to lie
    // inside the viewport. It is retried because the size settles over several turns of the event
    // loop.
    EXPECT_TRUE(waitUntil([&] {
        return scroll->verticalScrollBar()->maximum() == 0 &&
               scroll->viewport()->rect().contains(copyLast->mapTo(scroll->viewport(), copyLast->rect().bottomLeft()));
    })) << "the form fits: "
        << dialog->height();
    EXPECT_GE(dialog->width(), DatasetEditorWidget::kMinWidth);
    EXPECT_LE(dialog->width(), DatasetEditorWidget::kMaxWidth + 40);
    // For the window of 700 pixels this allows a height of 630 at most.
    EXPECT_LE(dialog->height(), window.height() * 9 / 10);
}

// A press outside the editor discards the edits; one outside the copy-from dialog gives no result. (The
// offscreen platform has no raw presses for a window that a modal dialog blocks, so the dialogs are shown
// without blocking here; the running app under X11 blocks and still closes them.)
TEST_F(EditorDialogTest, APressOutsideEitherDialogClosesItAsCancel)
{
    // An empty list is enough here, since nothing is picked from it and the dialog should close
    // without a result.
    setPickListFactory(
        [](sondrix::browser::DsListNotifier&, PickCallback, QWidget* parent) { return new QListWidget(parent); });
    // The dialog is hidden first because Qt applies a changed modality to a window when it is
    // shown again. It is then moved 40 pixels to the right of the window, so that it does not
    // cover the corner pressed later.
    const auto openUnblocking = [&](QDialog* dialog) {
        dialog->hide();
        dialog->setWindowModality(Qt::NonModal);
        dialog->move(window.frameGeometry().topRight() + QPoint(40, 0));
        dialog->show();
        return QTest::qWaitForWindowExposed(dialog);
    };
    int saved = 0;
    QPointer<QDialog> editor = showEditDsDialog(
        sondrix::testing::processWideServices(), &window, dataset(7, "Run 9"), [&] { ++saved; }, nullptr, false);
    ASSERT_TRUE(openUnblocking(editor));
    QTest::mouseClick(static_cast<DatasetEditorDialog*>(editor.data())->editor()->nameField(), Qt::LeftButton);
    // That nothing happens cannot be waited for as a condition, so events run for a fixed time
    // before the dialog is checked.
    processEventsFor(std::chrono::milliseconds(100));  // nothing may happen: the dialog stays
    ASSERT_TRUE(editor && editor->isVisible()) << "a press inside keeps it";
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(waitUntil([&] { return !editor || !editor->isVisible(); }));
    EXPECT_EQ(saved, 0);

    std::vector<DatasetDBPtr> results;
    bool reported = false;
    QPointer<QDialog> copy = showCopyFromDatasetDialog(&window, [&](DatasetDBPtr d) {
        reported = true;
        results.push_back(d);
    });
    ASSERT_TRUE(openUnblocking(copy));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(waitUntil([&] { return reported; }));
    // Every report is collected, so this also fails if the callback comes a second time. The one
    // expected entry is a null pointer, which stands for no choice.
    EXPECT_EQ(results, std::vector<DatasetDBPtr>{nullptr});
}

TEST_F(EditorDialogTest, CopyFromDialogReportsTheClickedDatasetOrNothing)
{
    const auto picked = dataset(5, "Source", "from here");
    sondrix::browser::DsListNotifier* dialogList = nullptr;
    // Keeps the address of the list state the dialog passes in, and puts the dataset into that
    // list. The click handler copies onPick and the dataset, because it runs after the factory has
    // returned.
    setPickListFactory([&](sondrix::browser::DsListNotifier& list, PickCallback onPick, QWidget* parent) {
        dialogList = &list;
        list.addDatasets({picked});
        auto* view = new QListWidget(parent);
        view->addItem(picked->name);
        QObject::connect(view, &QListWidget::itemClicked, view, [onPick, picked] { onPick(picked); });
        return view;
    });
    sondrix::browser::DsListNotifier browserList;
    browserList.addDatasets({dataset(6, "Shown in the panel")});
    // A selection in the browser's own list, set up to prove at the end that neither pass through
    // the dialog has touched it.
    browserList.toggleDatasetSelection(uid(6), false, false);

    const struct {
        bool click;
        bool gotDataset;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        // The optional tells three cases apart: empty while nothing has been reported, a null
        // pointer for a cancelled dialog, and a dataset for a pick. A plain pointer would mix up
        // the first two.
        std::optional<DatasetDBPtr> result;
        auto* dialog = showCopyFromDatasetDialog(&window, [&](DatasetDBPtr d) { result = d; });
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Copy attributes from dataset"));
        EXPECT_NE(dialogList, &browserList);  // a list state of its own
        if (c.click) {
            auto* view = dialog->findChild<QListWidget*>();
            ASSERT_TRUE(view);
            // The signal is emitted directly, so the pick does not depend on where the item is
            // drawn.
            emit view->itemClicked(view->item(0));
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result != nullptr, c.gotDataset);
        if (c.gotDataset) {
            EXPECT_EQ((*result)->uuid, picked->uuid);
        }
    }
    EXPECT_EQ(browserList.selectedUuids(), QStringList{uid(6)});
}

TEST_F(EditorDialogTest, PickedSourceFillsAnUntouchedNewFormWithoutAsking)
{
    const auto picked = dataset(7, "Source", "from here");
    picked->keywords = {QStringLiteral("k")};
    setPickListFactory([&](sondrix::browser::DsListNotifier&, PickCallback onPick, QWidget* parent) {
        auto* view = new QListWidget(parent);
        view->addItem(picked->name);
        QObject::connect(view, &QListWidget::itemClicked, view, [onPick, picked] { onPick(picked); });
        return view;
    });
    // The form is new and nothing has been typed into it, so there is nothing a copy could
    // overwrite and no question is due.
    auto* dialog = showEditDsDialog(sondrix::testing::processWideServices(), &window, dataset(8, "New Dataset"), {},
                                    nullptr, true);
    dialog->editor()->copyFromPicked();
    CopyFromDatasetDialog* pick = nullptr;
    // The pick dialog is searched for as a child of the editor dialog, and the pointer is kept as
    // soon as it turns up.
    ASSERT_TRUE(waitUntil([&] { return (pick = dialog->findChild<CopyFromDatasetDialog*>()) != nullptr; }));
    auto* view = pick->findChild<QListWidget*>();
    emit view->itemClicked(view->item(0));
    ASSERT_TRUE(waitUntil([&] { return dialog->editor()->nameField()->text() == QStringLiteral("Source"); }));
    EXPECT_EQ(dialog->editor()->controller().tags(), QStringList{QStringLiteral("k")});
    // Checked after the name has arrived, so the copy is known to have gone through without the
    // box.
    EXPECT_FALSE(dialog->findChild<QMessageBox*>(QStringLiteral("confirmDialog")));
}

}  // namespace
}  // namespace sondrix::ui::browserpage::testing
