/*
 * Builds the title bar row with the caller's actions, the theme button and the options menu, and
 * runs what the menu offers. The menu is filled each time it opens, so its entries follow the
 * sign-in state, and a chosen entry goes through runMenuItem to its dialog or task. The bar and
 * the theme button are created before they belong to a window, so they look up the window and the
 * theme notifier later, when shown. Changing the server starts in a dialog and ends in a coroutine
 * that logs out and switches the page.
 */
#include "ui/windowbar/window_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include "client/api_client.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/theme.h"
#include "core/uncaught_errors.h"
#include "icons/icon_provider.h"
#include "ui/support/support_dialogs.h"

namespace sondrix::ui {

QString menuItemLabel(MenuItems item)
{
    switch (item) {
        case MenuItems::about:
            return QStringLiteral("About");
        case MenuItems::updates:
            return QStringLiteral("Updates");
        case MenuItems::report:
            return QStringLiteral("Report");
        case MenuItems::openLogs:
            return QStringLiteral("Open logs folder");
        case MenuItems::changeServer:
            return QStringLiteral("Change server");
        case MenuItems::settings:
            return QStringLiteral("Settings");
        case MenuItems::sync:
            return QStringLiteral("Python sync agent");
    }
    return {};
}

// Report and Settings need an access token. The order here is the menu order: signed out it is
// About, Updates, Open logs folder, Change server.
QList<MenuItems> visibleMenuItems(const AppServices& services)
{
    const bool signedIn = services.server().tokens().hasAccessToken();
    QList<MenuItems> items{MenuItems::about, MenuItems::updates};
    if (signedIn) {
        items.append(MenuItems::report);
    }
    items.append({MenuItems::openLogs, MenuItems::changeServer});
    if (signedIn) {
        items.append(MenuItems::settings);
    }
    return items;
}

WindowTopBar::WindowTopBar(QList<QWidget*> actions, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WindowTopBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    // The stretch comes first and takes the spare width, which pushes the actions to the right
    // end.
    row->addStretch(1);
    for (QWidget* action : actions) {
        // Null entries are skipped, so a caller may pass an action that does not exist.
        if (action) {
            row->addWidget(action);
            actions_.append(action);
        }
    }
}

void WindowTopBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window is known for certain only once the bar is shown. If the bar was moved to another
    // window, the filter moves along, so just one window is watched.
    if (QWidget* w = window(); w != watchedWindow_) {
        if (watchedWindow_) {
            watchedWindow_->removeEventFilter(this);
        }
        watchedWindow_ = w;
        w->installEventFilter(this);
    }
}

void WindowTopBar::hideEvent(QHideEvent* event)
{
    if (watchedWindow_) {
        watchedWindow_->removeEventFilter(this);
        watchedWindow_.clear();
    }
    QWidget::hideEvent(event);
}

bool WindowTopBar::eventFilter(QObject* watched, QEvent* event)
{
    // State changes such as maximizing are sent to the window, not to this bar, hence the filter.
    // The event is only observed and still reaches the window.
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) {
        updateGeometry();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

ThemeSwitchButton::ThemeSwitchButton(core::ThemeNotifier* theme, QWidget* parent)
    : QWidget(parent), button_(new QToolButton(this)), theme_(theme)
{
    setObjectName(QStringLiteral("themeSwitch"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button_);
    button_->setAutoRaise(true);
    button_->setIconSize(QSize(18, 18));
    button_->setIcon(icons::IconProvider::named(QStringLiteral("brightness_6")));
    connect(button_, &QToolButton::clicked, this, [this] {
        if (core::ThemeNotifier* notifier = this->theme()) {
            notifier->toggleTheme();
        }
        refresh();
    });
    refresh();
}

// Searches the window for a notifier when none was given and keeps the one it finds. Null is a
// normal result while the button is not yet in its window.
core::ThemeNotifier* ThemeSwitchButton::theme() const
{
    if (!theme_ && window()) {
        theme_ = window()->findChild<core::ThemeNotifier*>();
    }
    return theme_;
}

void ThemeSwitchButton::refresh()
{
    core::ThemeNotifier* notifier = theme();
    // The stored connection keeps repeated refreshes from connecting again, which would run this
    // slot several times per change.
    if (notifier && !changed_) {
        changed_ = connect(notifier, &core::ThemeNotifier::changed, this, &ThemeSwitchButton::refresh);
    }
    // Until a notifier is found, the saved setting decides. The tooltip names the mode a click
    // leads to, so the dark theme shows "Bright mode".
    const bool dark = notifier ? notifier->isDark() : core::SettingsManager::getIsDarkMode();
    button_->setToolTip(dark ? QStringLiteral("Bright mode") : QStringLiteral("Dark Mode"));
}

void ThemeSwitchButton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Tries again for a notifier that was out of reach in the constructor, where the button had
    // not been placed in the window.
    refresh();
}

// The returned bar has no parent, so the caller must place it in a layout or delete it. The theme
// and options buttons come after the caller's actions, at the far right.
QWidget* buildWindowTitleBar(const AppServices& services, QWidget* context, QList<QWidget*> actions)
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("windowTitleBar"));
    bar->setFixedHeight(35);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(bar);
    // Room at the right end so that the options button's menu arrow is not pressed against the screen edge.
    layout->setContentsMargins(0, 0, 10, 0);
    actions.append(new ThemeSwitchButton);
    actions.append(optionsButton(services, context));
    layout->addWidget(new WindowTopBar(actions, bar));
    return bar;
}

QToolButton* optionsButton(const AppServices& services, QWidget* context)
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("optionsButton"));
    button->setToolTip(QStringLiteral("More"));
    button->setAutoRaise(true);
    button->setIconSize(QSize(18, 18));
    button->setIcon(icons::IconProvider::named(QStringLiteral("more_vert")));
    button->setPopupMode(QToolButton::InstantPopup);
    // The button is the parent because setMenu does not take ownership.
    auto* menu = new QMenu(button);
    button->setMenu(menu);
    // The context may be destroyed before an entry is chosen; the pointer then turns null and
    // runMenuItem gets a null context.
    QPointer<QWidget> target(context);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [services, menu, target] {
        // Without this each opening would add the entries once more. It also deletes the old
        // actions, which belong to the menu, together with their connections.
        menu->clear();
        for (MenuItems item : visibleMenuItems(services)) {
            QAction* action = menu->addAction(menuItemLabel(item));
            QObject::connect(action, &QAction::triggered, menu,
                             [services, item, target] { runMenuItem(services, item, target); });
        }
    });
    return button;
}

// The context goes to the dialogs and may be null. Results given to core::detach are not waited
// for here.
void runMenuItem(const AppServices& services, MenuItems item, QWidget* context)
{
    switch (item) {
        case MenuItems::about:
            showAboutDialog(context);
            break;
        case MenuItems::updates:
            showUpdatesDialog(context);
            break;
        case MenuItems::report:
            showReportDialog(context, report::defaultServices(services));
            break;
        case MenuItems::openLogs:
            core::detach(openFileExplorer(core::loggingDirectory()));
            break;
        case MenuItems::changeServer:
            showChangeServerDialog(services, context);
            break;
        case MenuItems::settings:
            core::detach(showSettingsDialog(context));
            break;
        case MenuItems::sync:
            showSyncDialog(context);
            break;
    }
}

QString changeServerText()
{
    return QStringLiteral("You are currently connected server: ") +
           core::SettingsManager::getServerName().value_or(QStringLiteral("none selected")) +
           QStringLiteral(". \nChanging the server will log you out.");
}

void showChangeServerDialog(const AppServices& services, QWidget* context)
{
    // On the heap because open() returns at once, while the box stays up; it deletes itself when
    // closed. Cancel has no handler and only closes it.
    auto* box = new QMessageBox(context);
    box->setObjectName(QStringLiteral("changeServerDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The text contains the server's name, which must not be read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(changeServerText());
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* change = box->addButton(QStringLiteral("Change server"), QMessageBox::AcceptRole);
    QObject::connect(change, &QPushButton::clicked, box, [services] { core::detach(onChangeServer(services)); });
    box->open();
}

// Takes the services by value because the coroutine can outlive the click that started it, and a
// reference might dangle after the first co_await.
QCoro::Task<> onChangeServer(AppServices services)
{
    // The server info goes only after the log-out has finished; an exception from it ends the
    // coroutine with the info and the page unchanged.
    co_await services.server().logOut(true, false);
    core::SettingsManager::removeServerInfo();
    // Without a navigator the page stays, though the log-out and the removal are already done.
    if (core::RouteNavigator* navigator = core::navigatorKey().currentState()) {
        navigator->pushReplacementNamed(QStringLiteral("/server_selection"));
    }
}

}  // namespace sondrix::ui
