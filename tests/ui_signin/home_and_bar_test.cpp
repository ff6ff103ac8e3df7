// The window bar's menu and theme switch, and the home page's pages by role and their refresh.
#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme.h"
#include "devserver/server_state.h"
#include "plotlib/plots/axis_menu/range_slider.h"
#include "signin_fixture.h"
#include "support/app_services.h"
#include "ui/browser/list/measurement_list.h"
#include "ui/dataset_actions/copy_from_dialog.h"
#include "ui/home/home_page_widget.h"
#include "ui/home/page_selector_widget.h"
#include "ui/windowbar/window_bar.h"

namespace sondrix::ui::testing {
namespace {

// Keeps the order of the items, so one list comparison checks both which entries the menu has and
// where they stand.
QStringList labels(const QList<MenuItems>& items)
{
    QStringList out;
    for (MenuItems item : items) {
        out << menuItemLabel(item);
    }
    return out;
}

class WindowBarTest : public SignInTest {};

// Both checks read the same rule twice: once as the plain list from visibleMenuItems, once through
// the real button's menu, which must agree with it in number.
TEST_F(WindowBarTest, ReportAndSettingsNeedAnAccessToken)
{
    EXPECT_EQ(labels(visibleMenuItems(sondrix::testing::processWideServices())),
              (QStringList{"About", "Updates", "Open logs folder", "Change server"}));
    // The token is put straight into memory without a login, so its mere presence has to bring in
    // the two extra entries. "Report" goes in the middle and "Settings" at the end, and the other
    // four keep their order.
    api().tokens().accessToken = QStringLiteral("token");
    EXPECT_EQ(labels(visibleMenuItems(sondrix::testing::processWideServices())),
              (QStringList{"About", "Updates", "Report", "Open logs folder", "Change server", "Settings"}));

    // The menu is built when it opens.
    QWidget screen;
    QToolButton* button = optionsButton(sondrix::testing::processWideServices(), &screen);
    button->setParent(&screen);
    // Emitting the signal by hand fills the menu without opening a popup, which would block the
    // test. The second emit must give 4 actions and not 10, so each opening has to replace the old
    // entries instead of adding to them.
    emit button->menu()->aboutToShow();
    EXPECT_EQ(button->menu()->actions().size(), 6);
    api().tokens().accessToken.reset();
    emit button->menu()->aboutToShow();
    EXPECT_EQ(button->menu()->actions().size(), 4);
    EXPECT_EQ(button->toolTip(), QStringLiteral("More"));
}

TEST_F(WindowBarTest, TheThemeSwitchNamesTheThemeItWouldTurnOn)
{
    QWidget window;
    // The notifier is a child of the window, which deletes it, and it exists before the bar is
    // built and shown.
    auto* theme = new core::ThemeNotifier(&window);
    auto* layout = new QVBoxLayout(&window);
    QWidget* bar = buildWindowTitleBar(sondrix::testing::processWideServices(), &window);
    layout->addWidget(bar);
    window.show();
    auto* themeSwitch = bar->findChild<ThemeSwitchButton*>();
    ASSERT_TRUE(themeSwitch);
    // The starting theme is read, not assumed, so the test holds either way. If it starts dark,
    // the tooltip is "Bright mode", and after the click the theme is light and the tooltip "Dark
    // Mode".
    const bool startedDark = theme->isDark();
    EXPECT_EQ(themeSwitch->button()->toolTip(),
              startedDark ? QStringLiteral("Bright mode") : QStringLiteral("Dark Mode"));
    themeSwitch->button()->click();
    EXPECT_NE(theme->isDark(), startedDark);
    EXPECT_EQ(themeSwitch->button()->toolTip(),
              startedDark ? QStringLiteral("Dark Mode") : QStringLiteral("Bright mode"));
    EXPECT_EQ(bar->height(), 35);
}

TEST_F(WindowBarTest, TheOptionsButtonKeepsItsArrowAndItsMenuStaysOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    new core::ThemeNotifier(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* bar = buildWindowTitleBar(sondrix::testing::processWideServices(), &window);
    layout->addWidget(bar);
    // Puts the window against the right edge of the screen, where a menu that simply opened to the
    // right of its button's left edge could run off it. On a screen 1920 wide, right() is 1919, so
    // the window covers x 1419 to 1918.
    window.setGeometry(screen.right() - 500, screen.top(), 500, 100);
    window.show();
    // The widths and positions below are read only once the window is really on screen and its
    // layout has run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* options = bar->findChild<QToolButton*>(QStringLiteral("optionsButton"));
    ASSERT_TRUE(options);
    // The whole button (its menu arrow included) with room to the window's edge.
    EXPECT_GE(options->width(), options->sizeHint().width());
    // Maps the point just past the button's right edge into the window. At a width of 500 it may
    // lie at 492 at most, which leaves 8 pixels free.
    EXPECT_LE(options->mapTo(&window, QPoint(options->width(), 0)).x(), window.width() - 8);
    // Stays null unless the timer finds the menu open.
    QRect shownAt;
    // The timer has to be started before showMenu(), because that call returns only when the menu
    // has closed. The callback runs inside the menu's own event loop, notes where the menu is and
    // closes it, which lets the test go on.
    QTimer::singleShot(100, options, [&] {
        if (QMenu* menu = options->menu(); menu && menu->isVisible()) {
            shownAt = menu->geometry();
            menu->close();
        }
    });
    options->showMenu();
    // Tells a menu that was never seen open from one that opened off the screen: contains() would
    // be false for both.
    ASSERT_FALSE(shownAt.isNull());
    EXPECT_TRUE(screen.contains(shownAt)) << shownAt.x() << "," << shownAt.width();
}

TEST_F(WindowBarTest, ChangingTheServerSignsOutAndForgetsTheServer)
{
    // Server, provider and sign-in are all set first, so that finding them absent at the end
    // proves they were removed.
    useServer(kLocal);
    runTask(core::SettingsManager::setOidcProviderName(QStringLiteral("Dev ID")));
    runTask(api().login(seed::kAlice, kPassword));
    EXPECT_EQ(
        changeServerText(),
        QStringLiteral("You are currently connected server: Local devserver. \nChanging the server will log you out."));

    QWidget screen;
    screen.show();
    showChangeServerDialog(sondrix::testing::processWideServices(), &screen);
    // The dialog is looked up as a named child of the screen after the call has returned, so
    // showing it must not block.
    auto* box = screen.findChild<QMessageBox*>(QStringLiteral("changeServerDialog"));
    ASSERT_TRUE(box);
    QPushButton* change = nullptr;
    // The button carries its own text and is therefore found by it. buttons() yields the base
    // class, hence the cast, and if nothing matches the pointer stays null and the assertion below
    // stops the test.
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == QLatin1String("Change server")) {
            change = qobject_cast<QPushButton*>(b);
        }
    }
    ASSERT_TRUE(change);
    change->click();
    // Signing out goes on after click() has returned, so the tokens and settings are checked only
    // when the route has appeared.
    ASSERT_TRUE(waitUntil([&] { return navigator.routes.contains(QStringLiteral("/server_selection")); }));
    // A plain log-out opens the login page, as the last test here shows. Changing the server must
    // go to the selection without passing through it.
    EXPECT_FALSE(navigator.routes.contains(QStringLiteral("/login")));
    EXPECT_FALSE(api().tokens().hasAccessToken());
    EXPECT_FALSE(core::SettingsManager::getServerName());
    EXPECT_FALSE(core::SettingsManager::getOidcProviderName());
}

QStringList pageTitles(const HomePageWidget& page)
{
    QStringList out;
    for (const Page& p : page.pageSelector()->pages()) {
        out << p.title;
    }
    return out;
}

class HomePageTest : public SignInTest {
protected:
    // Runs the whole login before it returns. Call it before building a HomePageWidget, so that
    // the page starts with this user's role. Calling it again signs in the next user, which the
    // test of the roles relies on.
    void signIn(const QString& user)
    {
        useServer(kLocal);
        runTask(api().login(user, kPassword));
    }
};

TEST_F(HomePageTest, EachRoleSeesItsPagesInOrder)
{
    // The titles are compared in order. "Logs" is for the superuser alone, and the scope admin
    // gets "Groups Management" where the two higher roles have "Users & Groups".
    const struct {
        QString user;
        QStringList titles;
    } cases[] = {
        {seed::kSuperuser,
         {"Sondrix", "Scope management", "Schema Management", "Users & Groups", "Logs", "Your account"}},
        {seed::kAdmin, {"Sondrix", "Scope management", "Schema Management", "Users & Groups", "Your account"}},
        {seed::kScopeAdmin, {"Sondrix", "Scope management", "Schema Management", "Groups Management", "Your account"}},
        {seed::kAlice, {"Sondrix", "Your account"}},
    };
    for (const auto& c : cases) {
        signIn(c.user);
        HomePageWidget page(sondrix::testing::processWideServices());
        EXPECT_EQ(pageTitles(page), c.titles) << c.user.toStdString();
        // Page icons, then "Log out", the theme switch and the options menu.
        EXPECT_EQ(page.pageSelector()->pageIcons().size(), c.titles.size());
        const auto* bar = page.pageSelector()->titleBar()->findChild<WindowTopBar*>();
        ASSERT_TRUE(bar);
        // The three fixed entries follow the page icons, so "Log out" sits at the index equal to
        // the number of pages. Alice has 2 pages, hence 5 actions with "Log out" at index 2; the
        // superuser has 6 pages, 9 actions and index 6.
        EXPECT_EQ(bar->actions().size(), c.titles.size() + 3);
        EXPECT_EQ(bar->actions().at(c.titles.size())->toolTip(), QStringLiteral("Log out"));
        EXPECT_EQ(page.refreshTimer().interval(), 15000);
    }
    // An unknown role gets the pages of an ordinary user, the shortest list of all, and not an
    // empty one or an error.
    EXPECT_EQ(pagesForRole(std::nullopt), pagesForRole(rest::Role::user));
}

// The editor's copy-from dialog sits below the dataset list: the home page hands it the list in pick mode.
TEST_F(HomePageTest, TheCopyFromDialogPicksFromTheDatasetList)
{
    signIn(seed::kAlice);
    // Nothing below uses the page directly, but it must be built before the dialog opens, since it
    // supplies the list.
    HomePageWidget page(sondrix::testing::processWideServices());
    QWidget host;
    QPointer<QDialog> dialog = browserpage::showCopyFromDatasetDialog(&host, {});
    EXPECT_EQ(dialog->findChildren<browserlist::MeasurementList*>().size(), 1);
    dialog->reject();
    // The factory is set through a free function and is not tied to the page, so it is emptied
    // here to keep it from reaching later tests.
    browserpage::setPickListFactory({});
}

TEST_F(HomePageTest, EveryBarIconIsAFontGlyphInTheThemesIconColour)
{
    signIn(seed::kSuperuser);
    HomePageWidget page(sondrix::testing::processWideServices());
    // The page icons come first, then the title bar's remaining tool buttons. The contains() check
    // keeps a button found both ways from being listed twice, which would make it fail the
    // comparison with itself further down. Six pages and three fixed buttons make nine.
    QList<QToolButton*> buttons = page.pageSelector()->pageIcons();
    for (QToolButton* button : page.pageSelector()->titleBar()->findChildren<QToolButton*>()) {
        if (!buttons.contains(button)) {
            buttons.append(button);  // "Log out", the theme switch, "More"
        }
    }
    ASSERT_EQ(buttons.size(), 9);
    // The palette belongs to the whole application, so it is saved here and put back after the
    // loop for the tests that follow.
    const QPalette saved = QApplication::palette();
    // The same buttons are drawn in both themes without being rebuilt, so an icon has to take its
    // colour when it is drawn, not when it is created.
    for (bool dark : {true, false}) {
        const core::Theme theme = core::buildTheme(dark);
        QApplication::setPalette(theme.palette);
        // Starts empty for each theme, so images are compared only with others of the same colour.
        std::vector<QImage> seen;
        for (QToolButton* button : buttons) {
            // The fixed ratio of 1.0 keeps the pixel counts independent of the screen's scaling.
            // ARGB32 stores colour unmultiplied by alpha, so the two can be read separately.
            const QImage image =
                button->icon().pixmap(QSize(18, 18), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
            // One colour, the theme's: every fully covered pixel has it.
            int ink = 0;
            // Smoothed edges are partly transparent and count as ink only. The colour is compared
            // just where alpha is 255, and the check below for at least one such pixel keeps that
            // comparison from passing on nothing.
            int solid = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    ink += c.alpha() > 0 ? 1 : 0;
                    if (c.alpha() == 255) {
                        ++solid;
                        EXPECT_EQ(c.rgb(), theme.icon.rgb()) << button->toolTip().toStdString();
                    }
                }
            }
            EXPECT_GT(ink, 10) << button->toolTip().toStdString();
            EXPECT_GT(solid, 0) << button->toolTip().toStdString();
            // A font without the wanted glyphs often draws the same box for each of them, which
            // would pass the ink and colour checks. Nine buttons that differ pairwise rule that
            // out.
            for (const QImage& other : seen) {
                EXPECT_NE(image, other) << button->toolTip().toStdString();
            }
            seen.push_back(image);
        }
    }
    QApplication::setPalette(saved);
}

TEST_F(HomePageTest, TheBarUnderTheSelectedIconFollowsAThemeSwitch)
{
    signIn(seed::kSuperuser);
    HomePageWidget page(sondrix::testing::processWideServices());
    PageSelectorWidget* selector = page.pageSelector();
    selector->onIconTapped(1);
    const QPalette saved = QApplication::palette();
    // Dark, light and dark again: the last pass checks that the mark also changes back.
    for (bool dark : {true, false, true}) {
        const core::Theme theme = core::buildTheme(dark);
        QApplication::setPalette(theme.palette);
        // Lets the page handle the palette change before its style sheets are read.
        QApplication::processEvents();
        const QString mark = theme.palette.color(QPalette::ButtonText).name();
        EXPECT_TRUE(selector->pageIcons()[1]->styleSheet().contains(mark)) << mark.toStdString();
        // An unselected icon has no style sheet at all, so the mark cannot be left on two icons.
        EXPECT_TRUE(selector->pageIcons()[0]->styleSheet().isEmpty());
    }
    QApplication::setPalette(saved);
}

TEST_F(HomePageTest, ARoleChangeOnTheServerShowsAfterOneRefreshAndPagesKeepTheirViews)
{
    signIn(seed::kSuperuser);
    HomePageWidget page(sondrix::testing::processWideServices());
    // The pointer turns null if the view is deleted, so the comparison after the refresh fails if
    // the page was rebuilt with a new view.
    QPointer<QWidget> browserView = page.pageSelector()->pages().front().view;
    page.pageSelector()->onIconTapped(4);  // the logs page
    EXPECT_EQ(page.pageSelector()->currentView()->objectName(), QStringLiteral("LogsWidget"));

    // Changes the role in the server's own data. The page can learn of it only by asking, and the
    // refresh is run by hand instead of waiting for the 15 second timer.
    server().state().user(seed::kSuperuser)->role = QStringLiteral("user");
    runTask(page.updateUserData());
    EXPECT_EQ(pageTitles(page), (QStringList{"Sondrix", "Your account"}));
    EXPECT_EQ(page.role(), rest::Role::user);
    // The position stays; past the end nothing is shown.
    EXPECT_EQ(page.pageSelector()->selected(), 4);
    EXPECT_EQ(page.pageSelector()->currentView(), nullptr);
    EXPECT_EQ(page.pageSelector()->pages().front().view, browserView);

    // Index 1 was "Scope management" for the superuser and is "Your account" now, so a tap must go
    // by the new list.
    page.pageSelector()->onIconTapped(1);
    EXPECT_EQ(page.pageSelector()->currentView()->objectName(), QStringLiteral("UserAccountPage"));
}

TEST_F(HomePageTest, WithoutAnAccessTokenARefreshAsksNothing)
{
    signIn(seed::kAlice);
    HomePageWidget page(sondrix::testing::processWideServices());
    runTask(api().logOut(false, false));
    // Counted after the log-out, because signing in and building the page may have asked for the
    // user already. Only requests made by the refresh can change the number.
    const int before = server().requestLog().matching("/api/v3/me", "GET").size();
    runTask(page.updateUserData());
    EXPECT_EQ(server().requestLog().matching("/api/v3/me", "GET").size(), before);
    EXPECT_EQ(pageTitles(page), (QStringList{"Sondrix", "Your account"}));
}

// The window-wide arrow shortcuts leave a key to the focused control that moves with it.
TEST_F(HomePageTest, AFocusedControlKeepsTheArrowKeysItMovesWith)
{
    signIn(seed::kAlice);
    HomePageWidget page(sondrix::testing::processWideServices());
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 10);
    auto* range = new plotlib::RangeSlider;
    range->setMaximum(10);
    auto* field = new QLineEdit(QStringLiteral("abcdef"));
    auto* button = new QPushButton(QStringLiteral("plain"));
    // Adding the controls to the page's layout makes them its children, so they share its window
    // and shortcuts and are deleted with it.
    for (QWidget* w : std::initializer_list<QWidget*>{slider, range, field, button}) {
        page.layout()->addWidget(w);
    }
    QList<HomeIntent> raised;
    QObject::connect(&page, &HomePageWidget::intentRaised, [&](HomeIntent i) { raised << i; });
    page.show();
    QApplication::setActiveWindow(&page);
    // A widget has keyboard focus only while its window is active, so hasFocus() below would
    // otherwise stay false.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));

    // The text field shows that the choice is made per key: Left moves its cursor and is kept,
    // while Down means nothing to a single line and goes to the page. The plain button keeps
    // neither arrow.
    const struct {
        const char* what;
        QWidget* focus;
        Qt::Key key;
        std::optional<HomeIntent> intent;  // none: the control kept the key
    } cases[] = {
        {"slider Right", slider, Qt::Key_Right, std::nullopt},
        {"slider Left", slider, Qt::Key_Left, std::nullopt},
        {"slider Up", slider, Qt::Key_Up, std::nullopt},
        {"range slider Right", range, Qt::Key_Right, std::nullopt},
        {"range slider Down", range, Qt::Key_Down, std::nullopt},
        {"text field Left", field, Qt::Key_Left, std::nullopt},
        {"text field Down", field, Qt::Key_Down, HomeIntent::SwitchToOlderDatasetIntent},
        {"button Right", button, Qt::Key_Right, HomeIntent::NextFileIntent},
        {"button Left", button, Qt::Key_Left, HomeIntent::PreviousFile},
    };
    for (const auto& c : cases) {
        // Each control is put back to a middle position, so a key has room to move it either way:
        // 5 of 0 to 10, 2 to 8 of 10, and the cursor after "abc".
        slider->setValue(5);
        range->setRange(2, 8);
        field->setCursorPosition(3);
        c.focus->setFocus();
        ASSERT_TRUE(waitUntil([&] { return c.focus->hasFocus(); })) << c.what;
        // Cleared after the focus has settled, so only this key press can add an intent.
        raised.clear();
        QTest::keyClick(c.focus, c.key);
        if (c.intent) {
            // The whole list is compared, so an intent raised twice for one key fails as well.
            EXPECT_EQ(raised, QList<HomeIntent>{*c.intent}) << c.what;
            continue;
        }
        EXPECT_TRUE(raised.isEmpty()) << c.what;
        // The key goes to the focused control alone and all three were just reset, so any
        // difference is its doing. Of the range slider only the start is read.
        const bool moved = slider->value() != 5 || range->start() != 2 || field->cursorPosition() != 3;
        EXPECT_TRUE(moved) << c.what;
    }
}

TEST_F(HomePageTest, LogOutSignsOutAndOpensTheLoginPage)
{
    signIn(seed::kAlice);
    HomePageWidget page(sondrix::testing::processWideServices());
    page.logOutButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !navigator.routes.isEmpty(); }));
    // The exact list also rules out a second route after the login page.
    EXPECT_EQ(navigator.routes, QStringList{"/login"});
    EXPECT_FALSE(api().tokens().hasAccessToken());
}

}  // namespace
}  // namespace sondrix::ui::testing
