/*
 * Drives the application's route table through a real Navigator. A test builds the table with
 * routes(), pushes route names, and looks at the resulting page, its opened-datasets notifier and
 * the message boxes on screen. Links enter through the fixture's link source or its launch link,
 * and the home page turns them into look-ups by the finder the test passed in. That work may go on
 * in the event loop, so tests wait for an expected effect, and process events before they assert
 * that nothing happened.
 */
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "core/deep_link_source.h"
#include "datasets/opened_datasets_notifier.h"
#include "support/app_services.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/app/app_routes.h"
#include "ui/app/navigator.h"
#include "ui/links/app_links_widget.h"
#include "ui/links/launch_link.h"
#include "ui/signin/connection_aware_widget.h"
#include "ui/signin/home_page_widget.h"

using namespace sondrix;
using sondrix::testing::waitUntil;

namespace {

const QString kUuid = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");

// The class names from the page inwards, following each wrapper's only content.
QStringList wrapperChain(QWidget* page)
{
    QStringList chain;
    QWidget* w = page;
    while (w) {
        chain.append(QString::fromLatin1(w->metaObject()->className()));
        // Direct children only, and layouts are not widgets, so a wrapper with one content widget
        // counts one child. The walk ends at a widget with no child or with several.
        const QList<QWidget*> children = w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        w = children.size() == 1 ? children.first() : nullptr;
    }
    return chain;
}

// deleteLater() only posts a DeferredDelete event, which processEvents() may leave in the queue.
// Asking for that event type, with nullptr for all receivers, destroys the waiting objects now.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void closeDialogs()
{
    // The list is a copy, so closing a box does not disturb the loop.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            box->close();
        }
    }
    flushDeletes();
}

QMessageBox* openMessageBox(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // A closed box can stay among the top-level widgets until it is deleted, so visibility is
        // checked as well as the title.
        if (box && box->isVisible() && box->windowTitle() == title) {
            return box;
        }
    }
    return nullptr;
}

class RoutesTest : public ::testing::Test {
protected:
    // Message boxes are found through the whole application, so one left open could be taken for
    // the next test's own.
    void TearDown() override { closeDialogs(); }

    // Builds the table from the fixture's own members. It holds their addresses and a lambda with
    // this, so a Navigator made from it must not outlive the fixture. With no finder given,
    // findDataset stays empty and links are looked up in the application's own way, as the test
    // with the local database relies on.
    ui::Navigator::RouteTable routes(ui::DatasetFinder find = {})
    {
        ui::RouteServices services;
        services.app = sondrix::testing::processWideServices();
        services.links = &links;
        services.launchLink = &launchLink;
        // Reads the member at each call, so a test can change the status after the pages are
        // built.
        services.connectionStatus = [this] { return status; };
        services.findDataset = std::move(find);
        return ui::appRoutes(services);
    }

    // Gives nullptr when the current page contains no home page, so callers check it first. The
    // notifier lives as long as its route; a pointer kept across a route change needs a QPointer.
    datasets::OpenedDatasetsNotifier* homeNotifier(ui::Navigator& nav) const
    {
        auto* home = nav.currentPage()->findChild<ui::HomePageWidget*>();
        return home ? home->openedDatasets() : nullptr;
    }

    core::DeepLinkSource links;
    ui::LaunchLink launchLink;
    // Connected from the start, so the connection wrapper around the pages has no reason to open a
    // dialog.
    std::optional<core::ConnectionStatus> status = core::ConnectionStatus::connected;
};

TEST_F(RoutesTest, EachRouteIsItsPageInsideItsWrappers)
{
    const struct {
        const char* route;
        QStringList chain;
    } cases[] = {
        {"/login",
         {"sondrix::ui::ConnectionAwareWidget", "sondrix::ui::VersionCheckerWidget", "sondrix::ui::LoginPage"}},
        {"/server_selection", {"sondrix::ui::ConnectionAwareWidget", "sondrix::ui::ServerSelectionWidget"}},
        {"/homepage",
         {"sondrix::ui::ConnectionAwareWidget", "sondrix::ui::VersionCheckerWidget",
          "sondrix::ui::OpenedDatasetsProvider", "sondrix::ui::AppLinksWidget", "sondrix::ui::HomePageWidget"}},
    };
    ui::Navigator nav(routes(), new QWidget);
    // The names come back in alphabetical order, not in the order of the cases above.
    EXPECT_EQ(nav.routeNames(), (QStringList{"/homepage", "/login", "/server_selection"}));
    for (const auto& c : cases) {
        nav.pushReplacementNamed(QString::fromLatin1(c.route));
        EXPECT_EQ(nav.currentRoute(), QString::fromLatin1(c.route));
        QStringList chain = wrapperChain(nav.currentPage());
        // The placeholder pages end in their title label.
        if (!chain.isEmpty() && chain.last() == QLatin1String("QLabel")) {
            chain.removeLast();
        }
        // Below the page come the page's own widgets.
        chain = chain.mid(0, c.chain.size());
        // For /homepage five names are compared, so a sixth from the page's own content is cut
        // off. A chain that is too short stays short and fails.
        EXPECT_EQ(chain, c.chain) << c.route;
    }
}

TEST_F(RoutesTest, ReplacingARouteDestroysItsPageAndANewHomeEntryStartsWithNoOpenedDatasets)
{
    ui::Navigator nav(routes(), new QWidget);
    // A QPointer turns null when its object is destroyed, which makes the deletions below visible
    // without touching freed memory.
    QPointer<QWidget> launch = nav.currentPage();
    nav.pushReplacementNamed(QStringLiteral("/homepage"));
    QPointer<datasets::OpenedDatasetsNotifier> first = homeNotifier(nav);
    ASSERT_TRUE(first);
    // Gives the first notifier something to lose; without it an empty list at the end would prove
    // nothing.
    first->addNewDataset(std::make_shared<datasets::OpenedDataset>(kUuid, QStringLiteral("run 1")));
    QPointer<QWidget> firstHome = nav.currentPage();

    nav.pushReplacementNamed(QStringLiteral("/login"));
    nav.pushReplacementNamed(QStringLiteral("/homepage"));
    // Replaced pages may be waiting for their deferred deletion, so it is carried out before the
    // pointers are checked.
    flushDeletes();
    EXPECT_FALSE(launch);
    EXPECT_FALSE(firstHome);
    EXPECT_FALSE(first);  // the notifier went with its route
    ASSERT_NE(homeNotifier(nav), nullptr);
    EXPECT_TRUE(homeNotifier(nav)->openedDatasets().empty());
    // Three replacements leave one page: routes take each other's place and do not pile up.
    EXPECT_EQ(nav.count(), 1);
}

TEST_F(RoutesTest, AnUnknownRouteIsRefusedAndTheCurrentPageStays)
{
    auto* launch = new QWidget;
    ui::Navigator nav(routes(), launch);
    EXPECT_THROW(nav.pushReplacementNamed(QStringLiteral("/settings")), std::invalid_argument);
    EXPECT_EQ(nav.currentPage(), launch);
    // The launch page was handed over without a route name, and the refused name must not be
    // recorded either.
    EXPECT_TRUE(nav.currentRoute().isEmpty());
}

TEST_F(RoutesTest, ConnectionDialogFollowsTheStatus)
{
    // The widget reads the status through this callback. The test changes the status and calls
    // checkConnection() itself, so it need not wait out the timer's 5000 ms.
    ui::ConnectionAwareWidget w(new QWidget, [this] { return status; });
    EXPECT_TRUE(w.timer().isActive());
    EXPECT_EQ(w.timer().interval(), 5000);

    status.reset();  // not decided yet
    w.checkConnection();
    EXPECT_EQ(w.dialog(), nullptr);

    status = core::ConnectionStatus::disconnected;
    w.checkConnection();
    QMessageBox* box = w.dialog();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("No Internet Connection"));
    EXPECT_EQ(box->text(), QStringLiteral("Please connect to the internet to continue using the application."));
    w.checkConnection();
    EXPECT_EQ(w.dialog(), box);  // one dialog at a time

    status = core::ConnectionStatus::connected;
    w.checkConnection();
    // The return of the connection takes the dialog away without a click.
    EXPECT_EQ(w.dialog(), nullptr);

    status = core::ConnectionStatus::disconnected;
    w.checkConnection();
    ASSERT_NE(w.dialog(), nullptr);
    ASSERT_EQ(w.dialog()->buttons().size(), 1);
    EXPECT_EQ(w.dialog()->buttons().first()->text(), QStringLiteral("OK"));
    w.dialog()->buttons().first()->click();
    // OK dismisses the dialog even though the status is still disconnected.
    EXPECT_EQ(w.dialog(), nullptr);
}

TEST_F(RoutesTest, LinksOnTheHomeRouteSelectLookUpOrReport)
{
    // The finder counts its calls and answers from known, both captured by reference, so the
    // answer can change between links. Both are declared before nav and therefore outlive the
    // pages that call it.
    int lookUps = 0;
    std::optional<datasets::OpenedDataset> known;
    ui::Navigator nav(routes([&](QString uuid) -> QCoro::Task<std::optional<datasets::OpenedDataset>> {
                          ++lookUps;
                          if (known && known->datasetUuid() == uuid) {
                              co_return known;
                          }
                          co_return std::nullopt;
                      }),
                      new QWidget);
    nav.pushReplacementNamed(QStringLiteral("/homepage"));
    datasets::OpenedDatasetsNotifier* n = homeNotifier(nav);
    ASSERT_NE(n, nullptr);
    const QString link = QStringLiteral("https://tamsel.example/dataset/") + kUuid;

    // Nobody knows it: the dialog names the uuid.
    links.publish(link);
    ASSERT_TRUE(waitUntil([] { return openMessageBox(QStringLiteral("No dataset Found")) != nullptr; }));
    EXPECT_TRUE(openMessageBox(QStringLiteral("No dataset Found"))->text().contains(kUuid));
    EXPECT_TRUE(n->openedDatasets().empty());
    // Closed before the next link, so the box from this failed look-up does not stay on screen.
    closeDialogs();

    // Found: a new tab, made current.
    known.emplace(kUuid, QStringLiteral("found"));
    links.publish(link);
    ASSERT_TRUE(waitUntil([&] { return n->openedDatasets().size() == 1; }));
    EXPECT_EQ(n->currentViewDataset()->datasetUuid(), kUuid);

    // Open already: selected without a look-up.
    n->setCurrentViewDataset(nullptr);
    const int before = lookUps;
    // The extra path and query after the uuid must not keep the link from naming the same dataset.
    links.publish(link + QStringLiteral("/files?x=1"));
    ASSERT_TRUE(waitUntil([&] { return n->currentViewDataset() != nullptr; }));
    EXPECT_EQ(lookUps, before);
    // The dataset is selected in its existing tab; a second tab would make this 2.
    EXPECT_EQ(n->openedDatasets().size(), 1u);
}

TEST_F(RoutesTest, LinksAreNotHandledOnceTheHomeRouteIsGone)
{
    int lookUps = 0;
    ui::Navigator nav(routes([&](QString) -> QCoro::Task<std::optional<datasets::OpenedDataset>> {
                          ++lookUps;
                          co_return std::nullopt;
                      }),
                      new QWidget);
    nav.pushReplacementNamed(QStringLiteral("/homepage"));
    nav.pushReplacementNamed(QStringLiteral("/login"));
    // Makes sure the old home page is destroyed, not just replaced, before the link is published.
    flushDeletes();
    links.publish(QStringLiteral("https://tamsel.example/dataset/") + kUuid);
    // There is no effect to wait for, so queued work gets its chance to run before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(lookUps, 0);
    EXPECT_EQ(openMessageBox(QStringLiteral("No dataset Found")), nullptr);
}

TEST_F(RoutesTest, TheStartsLinkOpensInTheFirstHomePageAndLinksBeforeItAreNotHandled)
{
    // This finder knows every uuid and notes each one, so a link handled by mistake would both
    // open a tab and appear in the list.
    QStringList lookUps;
    ui::Navigator nav(routes([&](QString uuid) -> QCoro::Task<std::optional<datasets::OpenedDataset>> {
                          lookUps << uuid;
                          co_return datasets::OpenedDataset(uuid, QStringLiteral("found"));
                      }),
                      new QWidget);
    const QString started = QStringLiteral("66666666-0000-4000-8000-000000000002");
    // Kept before any home page exists; the first one to be built has to pick it up.
    launchLink.keep(QStringLiteral("sondrix:/dataset/") + started);

    // Sent while the launch and sign-in screens show: nobody listens yet, and nothing is kept of it.
    links.publish(QStringLiteral("sondrix:/dataset/") + kUuid);
    nav.pushReplacementNamed(QStringLiteral("/login"));
    links.publish(QStringLiteral("sondrix:/dataset/") + kUuid);
    QCoreApplication::processEvents();
    EXPECT_TRUE(lookUps.isEmpty());

    nav.pushReplacementNamed(QStringLiteral("/homepage"));
    datasets::OpenedDatasetsNotifier* n = homeNotifier(nav);
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(waitUntil([&] { return n->openedDatasets().size() == 1; }));
    EXPECT_EQ(n->currentViewDataset()->datasetUuid(), started);
    // One entry shows that the launch link was looked up once and that neither earlier link was.
    EXPECT_EQ(lookUps, QStringList{started});

    // Signed out and in again: the start's link was handled already.
    nav.pushReplacementNamed(QStringLiteral("/login"));
    nav.pushReplacementNamed(QStringLiteral("/homepage"));
    // The old home page goes first, then the new one gets its chance to handle a link, so the
    // empty list means more than "not yet".
    flushDeletes();
    QCoreApplication::processEvents();
    EXPECT_TRUE(homeNotifier(nav)->openedDatasets().empty());
    EXPECT_EQ(lookUps, QStringList{started});
}

// Adds a temporary home, so the recorder and the application meet in the same local database and
// leave the user's own alone.
class RoutesWithStoreTest : public RoutesTest {
protected:
    sondrix::testing::TempHome home;
};

TEST_F(RoutesWithStoreTest, ALinkToADatasetOnlyTheLocalDatabaseKnowsOpensItsMergedView)
{
    // Recorded by the stand-in agent; no server is configured, so the server side counts as not found.
    QProcess recorder;
    recorder.start(QStringLiteral(RECORDER_BINARY),
                   {QStringLiteral("--home"), home.path(), QStringLiteral("--name"), QStringLiteral("Recorded run"),
                    QStringLiteral("--interval"), QStringLiteral("1"), QStringLiteral("--rows"), QStringLiteral("20")});
    // The recorder runs to its end first, so the dataset is complete in the database before any
    // link asks for it.
    ASSERT_TRUE(recorder.waitForFinished(60000));
    ASSERT_EQ(recorder.exitCode(), 0) << recorder.readAllStandardError().toStdString();
    // Takes the uuid from the recorder's "dataset <uuid>" line; without such a line it is empty
    // and the look-up below cannot succeed.
    const QString uuid = QRegularExpression(QStringLiteral("^dataset (\\S+)$"), QRegularExpression::MultilineOption)
                             .match(QString::fromUtf8(recorder.readAllStandardOutput()))
                             .captured(1);

    // No finder is passed, so the link goes through the application's own look-up and not a test's
    // lambda.
    ui::Navigator nav(routes(), new QWidget);
    nav.pushReplacementNamed(QStringLiteral("/homepage"));
    datasets::OpenedDatasetsNotifier* n = homeNotifier(nav);
    ASSERT_NE(n, nullptr);
    links.publish(QStringLiteral("sondrix:/dataset/") + uuid);
    // On failure the message adds 1 if the "No dataset Found" box was open and 0 if not, which
    // tells a look-up that found nothing from one that did not finish in 20 seconds.
    ASSERT_TRUE(waitUntil([&] { return n->openedDatasets().size() == 1; }, std::chrono::seconds(20)))
        << uuid.toStdString() << " " << (openMessageBox(QStringLiteral("No dataset Found")) != nullptr);
    const auto tab = n->currentViewDataset();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->datasetUuid(), uuid);
    EXPECT_EQ(tab->name(), QStringLiteral("Recorded run"));
    // The tab must carry the merged dataset itself, marked local and with its one file, not just
    // the uuid and name.
    EXPECT_TRUE(tab->dataset()->isLocal);
    EXPECT_EQ(tab->dataset()->files.size(), 1u);
    EXPECT_EQ(openMessageBox(QStringLiteral("No dataset Found")), nullptr);
}

}  // namespace
