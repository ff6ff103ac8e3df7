// Names for screen readers: icon-only buttons take their tooltips as accessible name and description, and no
// button of the signed-in main window (window bar, tool rows, tiles, tab strip, header) or of a data file's
// plots is left without a name.
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/accessible_names.h"
#include "app/sondrix_app.h"
#include "app/startup.h"
#include "client/api_client.h"
#include "client/secret_store.h"
#include "client/server_info.h"
#include "core/settings_manager.h"
#include "datasets/opened_datasets_notifier.h"
#include "devserver/dev_server.h"
#include "devserver/seed_ids.h"
#include "plotlib/data_explorer/data_explorer.h"
#include "plotlib/plot_environment/plot_environment.h"
#include "support/ncgen.h"
#include "support/qt_print.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "ui/app/app_routes.h"
#include "ui/browser/list/measurement_list_tile.h"
#include "ui/opened/header/dataset_header.h"
#include "ui/opened/multi_tab.h"
#include "ui/windowbar/window_bar.h"

using namespace sondrix;
using sondrix::testing::runTask;
using sondrix::testing::waitUntil;

namespace {

// Reads what a screen reader would get from the accessibility layer, which can differ from the
// widget's accessibleName property. A widget without an interface gives an empty string, the same
// as one without a name.
QString accessibleText(QWidget& widget, QAccessible::Text which)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&widget);
    return iface ? iface->text(which) : QString();
}

class AccessibleNamesTest : public ::testing::Test {
protected:
    // Runs before a test creates its widgets. When several tests share one process it is called
    // again on the same application object.
    void SetUp() override { app::nameIconButtonsFromToolTips(*qApp); }
};

TEST_F(AccessibleNamesTest, IconButtonsTakeTheirTooltipAndKeepWhatTheyHave)
{
    // In each row, text, ownName and toolTip are set on the button; name and description are what
    // must come out. The "text of its own" row, for example, keeps "Log in" as its name while the
    // tooltip "Signs in" becomes the description only.
    const struct {
        const char* what;
        QString text;
        QString ownName;
        QString toolTip;
        QString name;
        QString description;
    } cases[] = {
        {"icon only", {}, {}, QStringLiteral("Copy uuid"), QStringLiteral("Copy uuid"), QStringLiteral("Copy uuid")},
        {"rich tooltip",
         {},
         {},
         QStringLiteral("<b>Save</b> all files"),
         QStringLiteral("Save all files"),
         QStringLiteral("Save all files")},
        {"text of its own",
         QStringLiteral("Log in"),
         {},
         QStringLiteral("Signs in"),
         QStringLiteral("Log in"),
         QStringLiteral("Signs in")},
        {"name of its own",
         {},
         QStringLiteral("Theme"),
         QStringLiteral("Dark Mode"),
         QStringLiteral("Theme"),
         QStringLiteral("Dark Mode")},
        {"nothing to say", {}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget screen;
        auto* button = new QToolButton(&screen);
        button->setText(c.text);
        // Set only where the row has a name, so the other rows leave the property untouched
        // instead of assigning an empty one.
        if (!c.ownName.isEmpty()) {
            button->setAccessibleName(c.ownName);
        }
        button->setToolTip(c.toolTip);
        screen.show();
        EXPECT_EQ(accessibleText(*button, QAccessible::Name), c.name);
        EXPECT_EQ(accessibleText(*button, QAccessible::Description), c.description);
    }
}

// A name taken from a tooltip must keep following it, unlike a name the button was given itself,
// which the table above expects to survive.
TEST_F(AccessibleNamesTest, ANameFollowsTheTooltipOfAToggle)
{
    QWidget screen;
    auto* toggle = new QPushButton(&screen);
    toggle->setToolTip(QStringLiteral("Show favourite"));
    screen.show();
    EXPECT_EQ(accessibleText(*toggle, QAccessible::Name), QStringLiteral("Show favourite"));
    // Changed while the button is already on screen, so the update can't depend on another show.
    toggle->setToolTip(QStringLiteral("Show all"));
    EXPECT_EQ(accessibleText(*toggle, QAccessible::Name), QStringLiteral("Show all"));
    EXPECT_EQ(accessibleText(*toggle, QAccessible::Description), QStringLiteral("Show all"));
    // Clearing the tooltip must clear the derived name too; a leftover "Show all" would describe a
    // state the button no longer has.
    toggle->setToolTip({});
    EXPECT_EQ(accessibleText(*toggle, QAccessible::Name), QString());
    // A tooltip set before the widget was first shown counts too.
    auto* late = new QToolButton;
    late->setToolTip(QStringLiteral("Refresh"));
    late->setParent(&screen);
    // A child added to a parent that is already visible stays hidden until it is shown itself.
    late->show();
    EXPECT_EQ(accessibleText(*late, QAccessible::Name), QStringLiteral("Refresh"));
}

// QLineEdit makes a tool button of its own for the added action and another for clearing; neither
// is given a tooltip or a name here. The leading icon is expected to take the field's placeholder,
// the other one "Clear".
TEST_F(AccessibleNamesTest, TheIconsQtPutsIntoALineEditAreNamed)
{
    QWidget screen;
    auto* field = new QLineEdit(&screen);
    field->setPlaceholderText(QStringLiteral("Dataset search"));
    field->addAction(QIcon(), QLineEdit::LeadingPosition);
    field->setClearButtonEnabled(true);
    screen.show();
    QStringList names;
    for (QToolButton* button : field->findChildren<QToolButton*>()) {
        names << accessibleText(*button, QAccessible::Name);
    }
    // Sorted so that the order in which the children are found doesn't matter. Comparing the whole
    // list also catches an extra button or an empty name.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Clear"), QStringLiteral("Dataset search")}));
}

// Every button in the accessibility tree below `root`: how many, and a line for each without a name or, when
// it shows no text but has a tooltip, without a description.
struct ButtonWalk {
    // Counts check boxes and radio buttons as well, see the roles in walk().
    int buttons = 0;
    // One entry per counted button in the order of the walk, empty names included, so its size
    // equals the count.
    QStringList names;
    QStringList unnamed;
};

// Locates a button in a failure message by its class and its ancestors, with object names where
// set, as in "QToolButton < QLineEdit#search < QWidget". It stops after six objects to keep the
// line short, and a null object gives an empty string.
QString describe(QObject* object)
{
    QStringList chain;
    for (QObject* o = object; o && chain.size() < 6; o = o->parent()) {
        const QString name = o->objectName();
        chain << QString::fromLatin1(o->metaObject()->className()) +
                     (name.isEmpty() ? QString() : QLatin1Char('#') + name);
    }
    return chain.join(QStringLiteral(" < "));
}

// Depth first, the element before its children. Elements of other roles aren't recorded but are
// still descended into, so a button is found however deeply containers nest it.
void walk(QAccessibleInterface* iface, ButtonWalk& out, int depth = 0)
{
    // Children may come back null or invalid, and this check covers them for the recursive calls.
    // The depth limit ends the recursion should the tree loop; the root is depth 0, so levels 0 to
    // 100 are visited.
    if (!iface || !iface->isValid() || depth > 100) {
        return;
    }
    switch (iface->role()) {
        case QAccessible::Button:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::ButtonDropGrid:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton: {
            ++out.buttons;
            const QString name = iface->text(QAccessible::Name).trimmed();
            // Null when the element isn't backed by a QAbstractButton; such an element only has to
            // have a name.
            auto* button = qobject_cast<QAbstractButton*>(iface->object());
            // A description is required only of a button that shows no text and has a tooltip. A
            // button reading "Log in" passes without one.
            const bool explained = button && button->text().trimmed().isEmpty() && !button->toolTip().isEmpty();
            if (name.isEmpty()) {
                out.unnamed << QStringLiteral("no name: ") + describe(iface->object());
            } else if (explained && iface->text(QAccessible::Description).trimmed().isEmpty()) {
                out.unnamed << QStringLiteral("no description: ") + describe(iface->object());
            }
            out.names << name;
            break;
        }
        default:
            break;
    }
    for (int i = 0; i < iface->childCount(); ++i) {
        walk(iface->child(i), out, depth + 1);
    }
}

ButtonWalk walkButtons(QWidget& root)
{
    ButtonWalk out;
    walk(QAccessible::queryAccessibleInterface(&root), out);
    return out;
}

// Runs the real main window against a development server inside the test process, with the secrets
// held in memory.
class MainWindowAccessibilityTest : public sondrix::testing::TempHomeTest {
protected:
    void SetUp() override
    {
        app::nameIconButtonsFromToolTips(*qApp);
        ASSERT_TRUE(server_.listen()) << server_.errorString().toStdString();
        // The published address outlives the test, so the old one is kept here for TearDown to put
        // back.
        previousBase_ = client::publishedBaseUrl();
        client::setPublishedBaseUrl(server_.baseUrl());
        runTask(client::StoredTokens::init(std::make_unique<client::InMemorySecretStore>()));
        runTask(core::SettingsManager::init());
    }
    void TearDown() override
    {
        sondrix::testing::processEventsFor(std::chrono::milliseconds(100));  // detached requests end first
        client::setPublishedBaseUrl(previousBase_);
    }
    // Selects the development server in the settings, the current server and the API client before
    // logging in, so that all three agree. Without a matching configuration nothing is switched
    // and the login uses the client's existing address.
    void signIn(const QString& user)
    {
        const auto configs = runTask(client::ServerInfoMgr::getConfigs());
        for (const auto& c : configs) {
            if (c.name == QLatin1String("Local devserver")) {
                runTask(core::SettingsManager::setServerName(c.name));
                client::currentServer() = c;
                client::ApiClient::instance().updateCorvaneUrl(c.corvane_url);
            }
        }
        runTask(client::ApiClient::instance().login(user, QStringLiteral("sondrix-dev")));
    }

    devserver::DevServer server_;
    QString previousBase_;
};

TEST_F(MainWindowAccessibilityTest, NoButtonOfTheSignedInWindowIsUnnamed)
{
    // Signed in before the application is built, so the window starts with a user.
    signIn(devserver::seed::kSuperuser);
    QMainWindow window;
    app::SondrixApp* sondrixApp = app::callRunApp(window);
    window.resize(1600, 1000);
    window.show();
    ASSERT_TRUE(core::navigatorKey().currentState());
    core::navigatorKey().currentState()->pushReplacementNamed(QStringLiteral("/homepage"));
    ASSERT_TRUE(waitUntil([&] { return window.findChild<ui::OpenedDatasetsProvider*>() != nullptr; }));
    // The dataset list's tiles, then one dataset open in a tab, with its header.
    ASSERT_TRUE(waitUntil([&] { return !window.findChildren<ui::browserlist::MeasurementListTile*>().isEmpty(); },
                          std::chrono::seconds(60)));
    auto found = runTask(ui::findDatasetByUuid(nullptr, devserver::seed::kCooldown1));
    // Stops the test here if the seeded dataset is not found, since the result is dereferenced
    // next.
    ASSERT_TRUE(found);
    window.findChild<ui::OpenedDatasetsProvider*>()->openedDatasets()->addNewDataset(
        std::make_shared<datasets::OpenedDataset>(*found));
    ASSERT_TRUE(
        waitUntil([&] { return window.findChild<ui::opened::DatasetHeader*>() != nullptr; }, std::chrono::seconds(60)));
    // Makes sure these parts exist before the walk; a missing bar or tab strip would otherwise
    // have no unnamed buttons to report.
    ASSERT_TRUE(window.findChild<ui::WindowTopBar*>());
    ASSERT_TRUE(window.findChild<ui::opened::MultiTab*>());

    const ButtonWalk seen = walkButtons(window);
    // Compared with an empty list rather than by size, so a failure prints where each offending
    // button sits.
    EXPECT_EQ(seen.unnamed, QStringList());
    // An empty or cut-off tree would also have no unnamed buttons; the lower bound rules that out.
    EXPECT_GT(seen.buttons, 30);
    for (const char* expected : {"Log out", "More", "Live dataset", "Remove from favourites", "Add to favourites",
                                 "Show attributes and description", "Dataset search", "Previous month"}) {
        // Matches whole entries, not parts of a name.
        EXPECT_TRUE(seen.names.contains(QString::fromUtf8(expected))) << expected;
    }
    // Qt's tab bar lists its tabs, not their close buttons, in the tree; each still carries its name.
    auto* tabs = window.findChild<ui::opened::MultiTab*>()->findChild<QTabBar*>();
    ASSERT_TRUE(tabs && tabs->count() > 0);
    // Null if the tab has no widget on that side, hence the check before it is dereferenced.
    QWidget* close = tabs->tabButton(0, QTabBar::RightSide);
    ASSERT_TRUE(close);
    EXPECT_EQ(accessibleText(*close, QAccessible::Name), QStringLiteral("Close tab (⌘+W)"));
    sondrixApp->deleteLater();
}

TEST_F(MainWindowAccessibilityTest, NoPlotToolIsUnnamed)
{
    ASSERT_TRUE(runTask(app::openPlotStateStore(std::chrono::milliseconds(0))));
    const QString path = home.path() + QStringLiteral("/sweep.nc");
    // The 8 by 4 variable needs 32 values, given as four lines of eight. The last dimension varies
    // fastest, so t = 0 gets 1, 2, 3, 4 and t = 1 gets 5, 6, 7, 8: each line of text fills two
    // steps of t.
    ASSERT_TRUE(sondrix::testing::writeNetcdf4(path, QStringLiteral("netcdf sweep {\n"
                                                                    "dimensions:\n  t = 8 ;\n  f = 4 ;\n"
                                                                    "variables:\n  double t(t) ;\n"
                                                                    "  double power(t, f) ;\n"
                                                                    "data:\n  t = 0, 1, 2, 3, 4, 5, 6, 7 ;\n"
                                                                    "  power = 1, 2, 3, 4, 5, 6, 7, 8,\n"
                                                                    "    1, 2, 3, 4, 5, 6, 7, 8,\n"
                                                                    "    1, 2, 3, 4, 5, 6, 7, 8,\n"
                                                                    "    1, 2, 3, 4, 5, 6, 7, 8 ;\n}\n")));
    QWidget window;
    window.resize(1200, 800);
    auto* explorer =
        new plotlib::DataExplorer(plotlib::ExplorerFile{QStringLiteral("00000000-0000-4000-8000-000000000000"),
                                                        QStringLiteral("77777777-0000-4000-8000-000000000009_1"), path,
                                                        QStringLiteral("sweep.nc")},
                                  plotlib::enginePlotBackend(), plotlib::defaultPlotViewFactory(), &window);
    // The window has no layout, so the explorer must be given its size by hand.
    explorer->resize(window.size());
    window.show();
    // The plots appear only while events are processed; walking earlier would miss their tool
    // buttons.
    ASSERT_TRUE(waitUntil([&] { return !window.findChildren<plotlib::PlotEnviroment*>().isEmpty(); },
                          std::chrono::seconds(60)));
    const ButtonWalk seen = walkButtons(window);
    EXPECT_EQ(seen.unnamed, QStringList());
    // These names also prove that the plot tools were reached, as this test sets no minimum count.
    for (const char* expected : {"Plot settings", "Reset Plot", "Perform FFT", "Save image to clipboard"}) {
        EXPECT_TRUE(seen.names.contains(QString::fromUtf8(expected))) << expected;
    }
    // A tooltip of two lines reads as one name.
    EXPECT_TRUE(seen.names.contains(QStringLiteral("Show histogram Long click to set the number of bins.")));
}

}  // namespace
