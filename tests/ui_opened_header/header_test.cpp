// The dataset header: what it shows of a dataset, which links leave the application, and its rename and like
// against the local database and the stand-in server.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextBrowser>
#include <QToolButton>

#include <gtest/gtest.h>

#include "browser/local_remote_queries.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/storage_service.h"
#include "opened_fixtures.h"
#include "support/app_services.h"
#include "ui/dataset_actions/dataset_editor.h"
#include "ui/opened/header/dataset_header.h"
#include "ui/widgets/editable_text_widget.h"

namespace sondrix::browser::testing {
namespace {

using ui::opened::DatasetHeader;

// The marker for a missing row cannot be mistaken for an empty value or for "N/A", which are
// values a row may have.
QString rowValue(const DatasetDB& d, const QString& label)
{
    for (const auto& [l, v] : ui::opened::infoRows(d, {})) {
        if (l == label) {
            return v;
        }
    }
    return QStringLiteral("<no row>");
}

QStringList rowLabels(const DatasetDB& d)
{
    QStringList out;
    for (const auto& [l, v] : ui::opened::infoRows(d, {})) {
        out << l;
    }
    return out;
}

TEST(HeaderTexts, InfoRowsFollowTheDataset)
{
    // The line break in the name is what brings up the "Title:" row; a name of one line has none,
    // as the end of this test shows.
    auto d = DatasetDB::fromRemoteDataset(
        record({.uuid = uid(1), .files = {{.uuid = uid(2, 0xb), .version = 7}}, .name = "first\nsecond"}));
    // Both optional fields are emptied, so their rows have to stay and read "N/A" instead of
    // disappearing.
    d->description.reset();
    d->altUid.reset();
    EXPECT_EQ(rowLabels(*d), (QStringList{"Attributes:", "Title:", "Description:", "UUID:", "Alternative UID:",
                                          "Collected:", "Modified:", "Scope:", "Creator:", "Tags:", "Files:"}));
    EXPECT_EQ(rowValue(*d, QStringLiteral("Title:")), QStringLiteral("first\nsecond"));
    EXPECT_EQ(rowValue(*d, QStringLiteral("Description:")), QStringLiteral("N/A"));
    EXPECT_EQ(rowValue(*d, QStringLiteral("Alternative UID:")), QStringLiteral("N/A"));
    EXPECT_EQ(rowValue(*d, QStringLiteral("UUID:")), QString(uid(1)).remove(QLatin1Char('-')));
    EXPECT_EQ(rowValue(*d, QStringLiteral("Collected:")), QStringLiteral("2026-01-10 00:00:00.000Z"));
    EXPECT_EQ(rowValue(*d, QStringLiteral("Tags:")), QStringLiteral("[k]"));
    // One file is shown as name, uuid without dashes and version, joined by bars; the version 7
    // comes from the record above.
    EXPECT_EQ(rowValue(*d, QStringLiteral("Files:")),
              QStringLiteral("f.h5 | ") + QString(uid(2, 0xb)).remove(QLatin1Char('-')) + QStringLiteral(" | 7"));

    d->name = QStringLiteral("one line");
    EXPECT_FALSE(rowLabels(*d).contains(QStringLiteral("Title:")));
}

TEST(HeaderTexts, AttributeLinePutsPriorityKeysFirst)
{
    // The keys are given as b, a, c. Without priorities they come out by key; with c as priority
    // it moves to the front and the rest stay in key order.
    auto d = DatasetDB::fromRemoteDataset(record({.uuid = uid(1), .attributes = {{"b", "2"}, {"a", "1"}, {"c", "3"}}}));
    EXPECT_EQ(ui::opened::attributeLineText(*d, {}), QStringLiteral("a: 1 | b: 2 | c: 3"));
    EXPECT_EQ(ui::opened::attributeLineText(*d, {QStringLiteral("c")}), QStringLiteral("c: 3 | a: 1 | b: 2"));
}

TEST(HeaderTexts, DescriptionLinksAreEscapedAndOnlyWebAndMail)
{
    // The full stop after the first address stays outside the link, and the ampersand is escaped
    // in both the target and the shown text. A quote ends the address, so what follows it becomes
    // escaped text and cannot add markup. An address starting with www gets https as its target,
    // and other schemes remain plain text.
    const struct {
        const char* text;
        const char* html;
    } cases[] = {
        {"see https://lab.example/run?a=1&b=2.",
         "see <a href=\"https://lab.example/run?a=1&amp;b=2\">lab.example/run?a=1&amp;b=2</a>."},
        {"mail ann@lab.example", "mail <a href=\"mailto:ann@lab.example\">ann@lab.example</a>"},
        {"www.lab.example", "<a href=\"https://www.lab.example\">www.lab.example</a>"},
        {"http://x.example/\"><script>", "<a href=\"http://x.example/\">x.example/</a>&quot;&gt;&lt;script&gt;"},
        {"javascript:alert(1) file:///etc/passwd", "javascript:alert(1) file:///etc/passwd"},
        {"a\nb <i>", "a<br>b &lt;i&gt;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::opened::linkifiedHtml(QString::fromUtf8(c.text)), QString::fromUtf8(c.html)) << c.text;
    }
}

TEST(HeaderTexts, OnlyHttpHttpsAndMailtoLinksOpen)
{
    const struct {
        const char* link;
        bool opens;
    } cases[] = {{"http://a.example", true},     {"HTTPS://a.example/x", true}, {"mailto:ann@a.example", true},
                 {"javascript:alert(1)", false}, {"file:///etc/passwd", false}, {"ftp://a.example", false},
                 {"data:text/html,x", false},    {"sondrix:/dataset/x", false}, {"https://", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(ui::opened::isOpenableLink(QUrl(QString::fromUtf8(c.link))), c.opens) << c.link;
    }
}

// Builds headers inside a window that is not shown unless a test does so, next to the dataset list
// they are connected to.
class HeaderTest : public OpenedDatasetTest {
protected:
    void TearDown() override
    {
        // The opener outlives a test, and one test installs a lambda that refers to its local
        // variables. Clearing it keeps later tests from calling into a stack frame that is gone.
        ui::opened::setHeaderLinkOpener({});
        OpenedDatasetTest::TearDown();
    }
    DatasetHeader* header(DatasetDBPtr d)
    {
        // The window is the parent and therefore owns the header. A test may create several, and
        // they stay alive until the window goes.
        auto* h = new DatasetHeader(sondrix::testing::processWideServices(), std::move(d), &window);
        h->setDatasetList(&list);
        h->resize(700, 200);
        return h;
    }
    // The newest message over the window.
    QString notice() const
    {
        // Children are listed in the order they were added, so the last label is the latest
        // notice; an empty string means that none was shown.
        const auto labels = window.findChildren<QLabel*>(QStringLiteral("transientNotice"));
        return labels.isEmpty() ? QString() : labels.back()->text();
    }
    // Declared before the window, so it is destroyed after it: the headers in the window hold a
    // pointer to this list.
    DsListNotifier list;
    QWidget window;
};

TEST_F(HeaderTest, ControlsFollowTheDatasetAndTheTab)
{
    // A ranking above zero is a favourite, zero is normal and below zero is hidden. The first row
    // uses 2 to show that the full heart does not depend on the value being exactly 1.
    const struct {
        qint64 ranking;
        const char* icon;
    } hearts[] = {{2, "favorite"}, {0, "favorite_border"}, {-1, "visibility_off"}};
    for (const auto& c : hearts) {
        auto d = DatasetDB::fromRemoteDataset(record({.uuid = uid(1), .ranking = c.ranking}));
        EXPECT_EQ(header(d)->likeButton()->property("iconName").toString(), QString::fromLatin1(c.icon));
    }
    auto d = DatasetDB::fromRemoteDataset(
        record({.uuid = uid(1), .attributes = {{"b", "2"}, {"a", "1"}}, .name = "first\nsecond"}));
    auto* h = header(d);
    EXPECT_EQ(h->nameEditor()->display()->text(), QStringLiteral("first"));
    EXPECT_EQ(h->editButton()->toolTip(), QStringLiteral("Edit.."));
    EXPECT_EQ(h->saveButton()->toolTip(), QStringLiteral("Save.."));
    EXPECT_EQ(h->copyButton()->toolTip(), QStringLiteral("Copy.."));
    EXPECT_EQ(h->attributeLine()->text(), QStringLiteral("Attributes: a: 1 | b: 2"));
    // Collapsed, the header has the attribute line and no info view; expanding swaps the two. The
    // live switch is likewise absent until the live state is set, so the accessors return null
    // until then.
    EXPECT_EQ(h->infoView(), nullptr);
    EXPECT_EQ(h->liveSwitch(), nullptr);

    h->expandButton()->click();
    ASSERT_NE(h->infoView(), nullptr);
    EXPECT_EQ(h->attributeLine(), nullptr);
    EXPECT_TRUE(h->infoView()->toPlainText().contains(QStringLiteral("first\nsecond")));
    h->setLive(true);
    ASSERT_NE(h->liveSwitch(), nullptr);
    // The switch takes its first state from the stored setting, not from the call to setLive.
    EXPECT_EQ(h->liveSwitch()->isChecked(), core::SettingsManager::getShowLivePlot());

    QStringList saveEntries;
    for (QAction* a : h->saveButton()->menu()->actions()) {
        saveEntries << a->text();
    }
    EXPECT_EQ(saveEntries, (QStringList{"Save a copy of the current file", "Save of all files (latest version)",
                                        "Save all files (all versions)"}));

    // The copy menu is the dataset list's, built when it opens: its hide entry follows the ranking then.
    const auto copyEntries = [&] {
        QMenu* menu = h->copyButton()->menu();
        // Sent by hand because the menu is filled on this signal; the entries can then be read
        // without showing a popup.
        emit menu->aboutToShow();
        QStringList out;
        for (QAction* a : menu->actions()) {
            out << a->text();
        }
        return out;
    };
    EXPECT_EQ(copyEntries(), (QStringList{"UUID", "Alt UID", "Link", "Dataset details", "Python Import", "Hide"}));
    // The header shares this dataset object, so the change needs no signal: the next opening of
    // the menu reads the new ranking.
    d->ranking = -1;
    EXPECT_EQ(copyEntries().back(), QStringLiteral("Unhide"));
}

TEST_F(HeaderTest, TheEditorOpensForTheDatasetAndTheInfoBoxKeepsToAThirdOfThePanel)
{
    auto d = DatasetDB::fromRemoteDataset(record({.uuid = uid(1), .files = {{.uuid = uid(2, 0xb)}}}));
    // Sixty lines are far taller than the box may become, so the height limit is really put to
    // use.
    d->description = QString(QStringLiteral("line\n").repeated(60));
    // The size is set before the header is built, since the limit is taken from the panel: a third
    // of 300 is 100.
    window.resize(800, 300);
    auto* h = header(d);
    h->editButton()->click();
    auto* dialog = window.findChild<ui::browserpage::DatasetEditorDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->editor()->nameField()->text(), d->name);
    delete dialog;

    h->setInfoExpanded(true);
    ASSERT_NE(h->infoView(), nullptr);
    EXPECT_LE(h->infoView()->height(), 100);
    // The content is still taller than the box, which means the text was not cut down to make it
    // fit.
    EXPECT_GT(h->infoView()->document()->size().height(), 100) << "scrolls instead";
}

TEST_F(HeaderTest, APriorityChangeReordersTheAttributeLineInPlace)
{
    // Priorities are a user's preference, so settings, storage and the user's preferences are set
    // up, in this order, before one can be saved.
    run(core::SettingsManager::init());
    run(core::StorageService::instance().initialize(core::getNoSqlDir()));
    core::StorageService::instance().loadUserPrefs(QStringLiteral("srv::alice"));
    auto d = DatasetDB::fromRemoteDataset(record({.uuid = uid(1), .attributes = {{"a", "1"}, {"z", "9"}}}));
    auto* h = header(d);
    EXPECT_EQ(h->attributeLine()->text(), QStringLiteral("Attributes: a: 1 | z: 9"));
    run(core::SettingsManager::setPriorityAttributes({QStringLiteral("z")}));
    // The new order is stored first and the counter raised afterwards, so a header that reacts to
    // the change reads the new priorities. The same header object then shows z before a, without
    // being built again by the test.
    core::attributeOrderNotifier().setValue(core::attributeOrderNotifier().value() + 1);
    EXPECT_EQ(h->attributeLine()->text(), QStringLiteral("Attributes: z: 9 | a: 1"));
    // Deleting a child takes it out of its parent, so the window does not delete it a second time.
    delete h;
}

TEST_F(HeaderTest, LinksReachTheOpenerOnlyWhenOpenable)
{
    QList<QUrl> opened;
    bool succeed = true;
    // Stands in for the desktop, so no browser or mail program starts. It records each link and
    // returns `succeed`, which lets the test play a failed launch.
    ui::opened::setHeaderLinkOpener([&](const QUrl& u) {
        opened << u;
        return succeed;
    });
    auto* h = header(DatasetDB::fromRemoteDataset(record({.uuid = uid(1)})));
    h->openLink(QUrl(QStringLiteral("file:///etc/passwd")));
    h->openLink(QUrl(QStringLiteral("https://lab.example")));
    // The file link was sent first and is not in the list, so it was stopped before the opener and
    // not merely refused by it.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://lab.example"))});
    // From here the opener reports failure. The mail link is allowed and reaches it, and the
    // failed launch has to show up in the log.
    succeed = false;
    h->openLink(QUrl(QStringLiteral("mailto:ann@lab.example")));
    EXPECT_TRUE(appLog().contains(QStringLiteral("Could not launch mailto:ann@lab.example")));
}

TEST_F(HeaderTest, RenameGoesToTheServerThenToTheLocalRow)
{
    withServer();
    const auto d = run(getDatasetDBFromUuid(seed::kCooldown1));
    // The dataset comes from the server, so a local row is made and then loaded. The rename is
    // tested with both sides present, which the assertion below makes sure of.
    run(d->syncRemoteToLocalIfMissing());
    run(d->updateLocalDs());
    ASSERT_TRUE(d->isLocal && d->isRemote);
    auto* h = header(d);
    int changed = 0;
    QObject::connect(h, &DatasetHeader::datasetChanged, [&] { ++changed; });

    run(h->onDatasetNameChanged(QStringLiteral("Renamed run")));
    // Read back from the database instead of from `d`, so that a change made just in memory would
    // not pass.
    EXPECT_EQ(run(db().getDatasetsLocalFromUuid(seed::kCooldown1, -1))->dataset.name, QStringLiteral("Renamed run"));
    // Looked up anew, so the name compared is the one the server now returns and not what the
    // header remembers.
    const auto again = run(getDatasetDBFromUuid(seed::kCooldown1));
    ASSERT_TRUE(again->remoteDataset);
    EXPECT_EQ((*again->remoteDataset)->name, QStringLiteral("Renamed run"));
    EXPECT_EQ(h->nameEditor()->text(), QStringLiteral("Renamed run"));
    // One rename gives one signal, although two places were written.
    EXPECT_EQ(changed, 1);

    // The server refuses: the local row keeps the stored name and the header shows it again.
    server().faults().failNext("PATCH", QStringLiteral("/api/v2/dataset/*"), 500);
    run(h->onDatasetNameChanged(QStringLiteral("Refused")));
    // The server is asked first, so its refusal leaves the local row as it was, with nothing to
    // take back there.
    EXPECT_EQ(run(db().getDatasetsLocalFromUuid(seed::kCooldown1, -1))->dataset.name, QStringLiteral("Renamed run"));
    EXPECT_EQ(h->nameEditor()->text(), QStringLiteral("Renamed run"));
    EXPECT_TRUE(notice().startsWith(QStringLiteral("Could not rename the dataset."))) << notice().toStdString();
}

TEST_F(HeaderTest, LikeMakesAHiddenDatasetNormalAndAFailureIsUndoneLocally)
{
    // The dataset is also on the (unreachable) server: the server side fails and the local row is restored.
    auto d = DatasetDB::mergeDatasets({storedDataset(), DatasetDB::fromRemoteDataset(record({.uuid = uid(1)}))});
    ASSERT_TRUE(d->isLocal && d->isRemote);
    // The list and the header hold the same dataset object.
    list.addDatasets({d});
    auto* h = header(d);
    // Queries the stored row at each call, which keeps the database state apart from the ranking
    // of the object in memory.
    const auto storedRanking = [&] { return run(db().getDatasetsLocalFromUuid(uid(1), -1))->dataset.ranking; };
    ASSERT_EQ(storedRanking(), 0);
    // A like would turn 0 into 1. The stored value and the icon both end where they began, and the
    // notice is what tells a failed attempt from a click that did nothing.
    run(h->onLikeClicked());
    EXPECT_EQ(storedRanking(), 0);
    EXPECT_EQ(h->likeButton()->property("iconName").toString(), QStringLiteral("favorite_border"));
    EXPECT_TRUE(notice().startsWith(QStringLiteral("Could not update the favorite status."))) << notice().toStdString();

    d = storedDataset();
    // Set on the object and not written to the database, where the row keeps ranking 0.
    d->ranking = -1;
    // The old entry has the same uuid, so it is removed before the new object takes its place.
    list.clear();
    list.addDatasets({d});
    h = header(d);
    const auto storedModified = [&] { return run(db().getDatasetsLocalFromUuid(uid(1), -1))->dataset.modified; };
    // Taken before the click. The stored ranking is 0 both before and after it, so the later
    // modified time is what proves that the row was written.
    const auto before = storedModified();
    run(h->onLikeClicked());
    EXPECT_EQ(storedRanking(), 0) << "unhidden, not favoured";
    EXPECT_GT(storedModified(), before) << "a like writes the local row's modified time";
    // Two clicks lead from hidden to favourite: -1 becomes 0, then 0 becomes 1.
    run(h->onLikeClicked());
    EXPECT_EQ(storedRanking(), 1);
    EXPECT_EQ(h->likeButton()->property("iconName").toString(), QStringLiteral("favorite"));
    // The entry in the list has to follow as well, not just the header and the database.
    EXPECT_EQ(list.datasets().front()->ranking, 1);
}

TEST_F(HeaderTest, LooksRightInAWindowOfItsOwn)
{
    auto d = DatasetDB::fromRemoteDataset(record({.uuid = uid(1),
                                                  .files = {{.uuid = uid(2, 0xb)}},
                                                  .attributes = {{"sample", "NbTi-7"}, {"temp", "4 K"}},
                                                  .name = "Cooldown of the NbTi sample"}));
    d->description = QStringLiteral("Run notes: https://lab.example/runs/7, contact ann@lab.example");
    auto* h = header(d);
    h->setLive(true);
    h->setInfoExpanded(true);
    window.resize(900, 720);
    h->resize(900, h->sizeHint().height());
    window.show();
    // Built again now that the window is visible and has its final size; the height is then taken
    // anew, because the contents were replaced.
    h->rebuild();
    h->resize(900, h->sizeHint().height());
    const QImage image = h->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.height(), 60);
    // The picture is written to disk when this variable names a folder. Otherwise the test just
    // checks that something taller than 60 pixels was drawn.
    const QString dir = qEnvironmentVariable("SONDRIX_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        image.save(QDir(dir).filePath(QStringLiteral("dataset_header.png")));
    }
}

}  // namespace
}  // namespace sondrix::browser::testing
