// Tiles and menus offscreen: what a tile shows for a dataset, what taps and secondary clicks do to the
// selection and the tabs, and what the menus offer and copy.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "browser_fixtures.h"
#include "core/globals.h"
#include "support/app_services.h"
#include "ui/browser/list/measurement_list_tile.h"
#include "ui/dataset_actions/dataset_menus.h"
#include "ui/widgets/floating_panel.h"

namespace sondrix::browser::testing {
namespace {

using ui::browserlist::DatasetCopyMenu;
using ui::browserlist::DatasetMultiSelectionMenu;
using ui::browserlist::MeasurementListTile;
using ui::browserlist::MenuEntry;

// Covers the tiles of the dataset list and the menus they open: icons, texts, taps, likes, schema
// warnings and the coloured stripe. A dataset is built from a local bundle, a remote record or
// both, handed to a tile, and the tile is then tapped or clicked like a widget in use. Effects are
// read where they land: in the shared list's selection, the open tabs, the local database or the
// clipboard. Some tests change values shared by the whole process, such as the tile height and the
// selected scope, and put them back before they end.
DatasetDBPtr localDs(int n, qint64 ranking = 0, qint64 collected = 0)
{
    auto d =
        DatasetDB::fromLocalDataset(bundle({.uuid = uid(n), .collected = collected, .name = "local\nsecond line"}));
    d->ranking = ranking;
    return d;
}

QStringList labels(const std::vector<MenuEntry>& entries)
{
    QStringList out;
    for (const auto& e : entries) {
        out << e.label;
    }
    return out;
}

class TileTest : public BrowserTest {
protected:
    // Gives the tile the fixture's list and open tabs, so that a test can see what a tap did to
    // either. Only the width is set; the height stays the one the tile chose for itself. The host
    // owns the tile.
    MeasurementListTile* tile(DatasetDBPtr d, bool pickMode = false, ui::browserlist::DatasetPicked picked = {})
    {
        auto* t = new MeasurementListTile(sondrix::testing::processWideServices(&opened), std::move(d), &list, pickMode,
                                          std::move(picked), &host);
        t->resize(360, t->height());
        return t;
    }
    DsListNotifier list;
    datasets::OpenedDatasetsNotifier opened;
    // Declared last so that it goes first, and its tiles are gone before the list and the open
    // tabs they refer to.
    QWidget host;
};

TEST_F(TileTest, IconsFollowRankingAndSyncStatus)
{
    // Any ranking above 0 counts as a favourite, 0 is normal and below 0 is hidden, so 1 and 2
    // must give the same icon.
    const struct {
        qint64 ranking;
        const char* icon;
    } cases[] = {{1, "favorite"}, {2, "favorite"}, {0, "favorite_border"}, {-1, "visibility_off"}};
    for (const auto& c : cases) {
        auto* t = tile(localDs(1, c.ranking));
        EXPECT_EQ(t->likeButton()->property("iconName").toString(), QString::fromLatin1(c.icon)) << c.ranking;
    }
    // Only in the local database: waiting for its upload.
    EXPECT_EQ(tile(localDs(1))->syncStatusWidget()->objectName(), QStringLiteral("uploadPendingIcon"));
    auto* remoteOnly = tile(DatasetDB::fromRemoteDataset(record({.uuid = uid(2)})));
    EXPECT_NE(qobject_cast<ui::browserlist::CloudDownloadIcon*>(remoteOnly->syncStatusWidget()), nullptr);
    // No like button in pick mode.
    EXPECT_EQ(tile(localDs(3), true)->likeButton(), nullptr);
}

TEST_F(TileTest, TextsAreOneLineEachAndFollowTheTileHeight)
{
    auto d = localDs(1);
    // Set in the order b, a while the tile is expected to show "1, 2": the values follow the order
    // of their keys, not that of insertion.
    d->attributes.set(QStringLiteral("b"), QStringLiteral("2"));
    d->attributes.set(QStringLiteral("a"), QStringLiteral("1"));
    d->description = QStringLiteral("not shown by default");
    auto* t = tile(d);
    const QStringList texts = t->shownTexts();
    ASSERT_EQ(texts.size(), 3) << texts.join(QLatin1Char('|')).toStdString();
    // The dataset's name has a second line, which must not appear.
    EXPECT_EQ(texts[0], QStringLiteral("local"));
    EXPECT_EQ(texts[2], QStringLiteral("1, 2"));
    EXPECT_EQ(t->height(), int(core::datasetTileHeightNotifier().value()));
    // A tile that already exists must follow the new height at once, without being rebuilt.
    core::datasetTileHeightNotifier().setValue(88);
    EXPECT_EQ(t->height(), 88);
    // The height is shared by the whole process, so it is worked out again here and later tests do
    // not inherit the 88.
    core::calcDatasetTileHeight();
}

TEST_F(TileTest, ModifiedTapsChangeTheSelectionAndAPlainTapClearsItBeforeOpening)
{
    list.addDatasets({localDs(1, 0, 10), localDs(2, 0, 9)});
    auto* t = tile(list.datasets()[0]);
    t->tap(Qt::ControlModifier);
    EXPECT_EQ(list.selectedUuids(), QStringList{uid(1)});
    t->tap(Qt::MetaModifier);
    EXPECT_TRUE(list.selectedUuids().isEmpty());
    // Selects the dataset again, so that the plain tap below has a selection to clear.
    t->tap(Qt::ControlModifier);

    // Created after the selecting taps; it counts changes of the open tabs from here on.
    QSignalSpy tabs(&opened, &datasets::OpenedDatasetsNotifier::changed);
    t->tap(Qt::NoModifier);
    EXPECT_TRUE(list.selectedUuids().isEmpty());
    processEventsFor(std::chrono::milliseconds(50));  // nothing may open: this tap only cleared the selection
    EXPECT_TRUE(opened.openedDatasets().empty());

    // Two taps while the first open is still loading open one tab.
    t->tap(Qt::NoModifier);
    t->tap(Qt::NoModifier);
    ASSERT_TRUE(waitUntil([&] { return !opened.openedDatasets().empty(); }));
    processEventsFor(std::chrono::milliseconds(50));  // no second tab may follow
    EXPECT_EQ(tabs.count(), 1);
    EXPECT_TRUE(t->isInOpenTabs());
}

TEST_F(TileTest, LikeTogglesTheStoredRankingAndAHiddenDatasetBecomesNormal)
{
    const auto stored = run(db().addRemoteDataset(record({.uuid = uid(1)})));
    auto d = DatasetDB::fromLocalDataset(stored);
    list.addDatasets({d});
    auto* t = tile(d);
    // Reads the row from the database on each call, so the checks see what was written and not
    // only what the object in memory holds.
    const auto storedRanking = [&] { return run(db().getDatasetsLocalFromUuid(uid(1), -1))->dataset.ranking; };

    run(t->onLikeClicked());
    EXPECT_EQ(storedRanking(), 1);
    EXPECT_EQ(t->likeButton()->property("iconName").toString(), QStringLiteral("favorite"));
    run(t->onLikeClicked());
    EXPECT_EQ(storedRanking(), 0);

    // From 0 a click leads to 1, but from a hidden ranking it leads to 0: the first click only
    // makes the dataset normal again.
    d->ranking = -1;
    run(t->onLikeClicked());
    EXPECT_EQ(storedRanking(), 0) << "unhidden, not favoured";
}

TEST_F(TileTest, AFailedServerLikeRestoresTheLocalRanking)
{
    const auto stored = run(db().addRemoteDataset(record({.uuid = uid(1)})));
    // Merging a local and a remote form with the same uuid gives a dataset that is on both sides,
    // so a like has to be written to both. One that is only local would never reach the server
    // step that fails here.
    auto d = DatasetDB::mergeDatasets(
        {DatasetDB::fromLocalDataset(stored), DatasetDB::fromRemoteDataset(record({.uuid = uid(1)}))});
    ASSERT_TRUE(d->isLocal && d->isRemote);
    list.addDatasets({d});
    auto* t = tile(d);
    // No server is reachable: the server side fails after the local row was written.
    run(t->onLikeClicked());
    // The ranking is back at 0 in the database, so the two sides do not drift apart after a
    // failure. The list must also still hold the same object.
    EXPECT_EQ(run(db().getDatasetsLocalFromUuid(uid(1), -1))->dataset.ranking, 0);
    EXPECT_EQ(list.datasets().front(), d);
}

TEST_F(TileTest, PickModeReportsTheDatasetAndOpensNothing)
{
    DatasetDBPtr picked;
    auto d = localDs(1);
    auto* t = tile(d, true, [&](DatasetDBPtr p) { picked = std::move(p); });
    // Control would normally select the dataset. In pick mode the tap reports it all the same and
    // leaves the selection alone.
    t->tap(Qt::ControlModifier);
    EXPECT_EQ(picked, d);
    EXPECT_TRUE(list.selectedUuids().isEmpty());
    EXPECT_EQ(t->onRightClick(QPoint(0, 0)), nullptr);
}

QStringList menuTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        out << a->text();
    }
    return out;
}

TEST_F(TileTest, SecondaryClickOffersTheMultiMenuOnlyOnASelectedDatasetOfSeveral)
{
    list.addDatasets({localDs(1, 0, 10), localDs(2, 0, 9), localDs(3, 0, 8)});
    // Two of three datasets are selected, which gives one tile inside a selection of several and
    // one outside it while that selection exists.
    list.toggleDatasetSelection(uid(1), true, false);
    list.toggleDatasetSelection(uid(2), true, false);
    auto* selected = tile(list.datasets()[0]);
    auto* other = tile(list.datasets()[2]);

    QMenu* multi = selected->onRightClick(QPoint(10, 10));
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(menuTexts(multi).front(), QStringLiteral("Copy UUIDs"));
    multi->close();
    // The clicked dataset is not part of the selection, so the menu is for this one alone and
    // starts with "UUID" instead of "Copy UUIDs".
    QMenu* single = other->onRightClick(QPoint(10, 10));
    EXPECT_EQ(menuTexts(single).front(), QStringLiteral("UUID"));
    single->close();
}

TEST_F(TileTest, OneDatasetMenuOffersHideOrUnhideAndCopiesItsValue)
{
    DsListNotifier l;
    EXPECT_EQ(
        labels(DatasetCopyMenu(localDs(1, -1), &l, &host).buildDropdownItems()),
        (QStringList{QStringLiteral("UUID"), QStringLiteral("Alt UID"), QStringLiteral("Link"),
                     QStringLiteral("Dataset details"), QStringLiteral("Python Import"), QStringLiteral("Unhide")}));
    DatasetCopyMenu menu(localDs(1, 1), &l, &host);
    const auto entries = menu.buildDropdownItems();
    // The ranking of 1 makes the last entry hide; the ranking of -1 above made it unhide. The
    // value, not the label, is what onItemClicked() acts on.
    EXPECT_EQ(entries.back().value, QStringLiteral("hide"));
    // No alternative id: the entry carries no value.
    EXPECT_FALSE(entries[1].value.has_value());
    run(menu.onItemClicked(*entries[0].value));
    // The id is copied without its hyphens, so the expected text has them removed.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString(uid(1)).remove(QLatin1Char('-')));
}

TEST_F(TileTest, MultiSelectionMenuOffersWhatTheRankingsAllow)
{
    // Each action is offered when at least one selected dataset can use it: marking needs a
    // ranking of 0 or less, removing one above 0, unhiding one below 0 and hiding one of 0 or
    // more. For {-1, 0} that gives mark, unhide and hide, but not remove.
    const struct {
        std::vector<qint64> rankings;
        QStringList actions;
    } cases[] = {
        {{1, 0}, {QStringLiteral("Mark as favorite"), QStringLiteral("Remove from favorites"), QStringLiteral("Hide")}},
        {{-1, -1}, {QStringLiteral("Mark as favorite"), QStringLiteral("Unhide")}},
        {{1, 2}, {QStringLiteral("Remove from favorites"), QStringLiteral("Hide")}},
        {{-1, 0}, {QStringLiteral("Mark as favorite"), QStringLiteral("Unhide"), QStringLiteral("Hide")}},
    };
    DsListNotifier l;
    for (const auto& c : cases) {
        std::vector<DatasetDBPtr> selected;
        int n = 1;
        for (qint64 r : c.rankings) {
            selected.push_back(localDs(n++, r));
        }
        QStringList all = labels(DatasetMultiSelectionMenu(selected, &l, &host).buildDropdownItems());
        // The four copy entries do not depend on the rankings and come first, so the actions start
        // at index 4.
        EXPECT_EQ(all.mid(0, 4), (QStringList{QStringLiteral("Copy UUIDs"), QStringLiteral("Copy Alt UIDs"),
                                              QStringLiteral("Copy Links"), QStringLiteral("Copy Python Import")}));
        EXPECT_EQ(all.mid(4), c.actions) << c.rankings.front() << "," << c.rankings.back();
    }
}

TEST_F(TileTest, WarningIconShowsTheSchemaMessagesBesideItAndTakesThePanelAlong)
{
    // A scope with one schema that requires the attribute "sample". The dataset below has no
    // attributes, so exactly one warning is expected.
    const auto scope = rest::ScopeReadV3::fromJson(
        {{"name", "lab"},
         {"uid", seed::kLabScope.toStdString()},
         {"created", iso(0)},
         {"modified", iso(0)},
         {"included",
          {{"schemas",
            {{{"uuid", uid(1, 4).toStdString()},
              {"name", "s"},
              {"schema", {{"attributes", {{{"name", "sample"}, {"type", "string"}, {"is_required", true}}}}}},
              {"created", iso(0)},
              {"modified", iso(0)}}}}}}});
    // Set before the tile is built, so that the tile finds the schema to check its dataset
    // against.
    selectedScope() = scope;
    host.resize(500, 200);
    host.show();
    auto* t = tile(localDs(1));
    t->show();
    auto* icon = t->warningIcon();
    ASSERT_TRUE(icon->isVisibleTo(t));
    EXPECT_EQ(icon->warnings(),
              QStringList{QStringLiteral("Attribute \"sample\" is required but not present in dataset")});
    icon->showOverlay();
    // The QPointer becomes null when the panel is deleted, which makes the deletion observable
    // below.
    QPointer<ui::FloatingPanel> panel = icon->overlay();
    ASSERT_TRUE(panel);
    // The panel is a child of the host, not of the tile, so deleting the tile does not remove it
    // through Qt's ownership; the tile or its icon has to see to that.
    EXPECT_EQ(panel->parentWidget(), &host);
    EXPECT_EQ(panel->findChildren<QLabel*>().front()->text(), QStringLiteral("Compliance with schema failed:"));
    delete t;
    ASSERT_TRUE(sondrix::testing::waitUntil([&] {
        // Deferred deletions are delivered by hand on each poll, so the wait does not depend on a
        // return to the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return panel.isNull();
    }));
    // The scope is shared beyond this test. Clearing it gives the next tile no schema to fail, and
    // keeps the schema out of later tests.
    selectedScope().reset();
    // Without warnings the icon shows nothing.
    EXPECT_FALSE(tile(localDs(2))->warningIcon()->isVisibleTo(&host));
}

}  // namespace
TEST_F(TileTest, StripeMarksTheCurrentTabsDatasetAndTheLiveOneWhileItIsWritten)
{
    const QColor blue(89, 105, 158);
    const QColor green(94, 158, 89);
    // Builds a local dataset with one file that is either being written or complete. The bundle is
    // copied, extended and put in place of the old one, so the bundle the dataset shared before
    // stays unchanged.
    const auto writingDs = [](int i, bool writing) {
        auto d = localDs(i);
        localdb::File f;
        f.status = writing ? localdb::FileStatus::writing : localdb::FileStatus::complete;
        auto bundle = std::make_shared<localdb::DatasetScopeFileAttr>(*d->localDataset);
        bundle->files.push_back(f);
        d->localDataset = bundle;
        return d;
    };
    // Still being written, yet its stripe is blue in an ordinary tab: the state of the file counts
    // only for the live dataset.
    const auto shown = writingDs(1, true);
    opened.addNewDataset(std::make_shared<datasets::OpenedDataset>(shown));
    EXPECT_EQ(tile(shown)->stripeColor(), blue) << "the current tab's dataset";
    EXPECT_EQ(tile(localDs(2))->stripeColor(), QColor(Qt::transparent));
    EXPECT_EQ(tile(shown, true)->stripeColor(), QColor(Qt::transparent)) << "pick mode";

    const struct {
        bool writing;
        QColor stripe;
    } live[] = {{true, green}, {false, blue}};
    // Each round puts a new dataset into the live tab and selects that tab. A live dataset being
    // written gets green, a complete one the same blue as any current tab. The ordinary tab stays
    // open but is no longer current, so its dataset loses the stripe.
    for (const auto& c : live) {
        const auto d = writingDs(3, c.writing);
        opened.updateLiveDataset(d);
        opened.selectLiveTab();
        ASSERT_TRUE(opened.isLiveTabSelected());
        EXPECT_EQ(tile(d)->stripeColor(), c.stripe) << c.writing;
        EXPECT_EQ(tile(shown)->stripeColor(), QColor(Qt::transparent)) << "not shown while the live tab is";
    }
}

}  // namespace sondrix::browser::testing
