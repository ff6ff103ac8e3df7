#pragma once
// The title bar of every screen of the way in: the screen's actions, the theme switch and the options menu,
// right-aligned in a bar 35 units high.
// THREADING: main thread only (widgets).
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "ui/widgets/app_services.h"

class QMenu;
class QToolButton;

namespace sondrix::core {
class ThemeNotifier;
}

namespace sondrix::ui {

// `sync` is dispatched but never listed.
enum class MenuItems { about, updates, report, openLogs, changeServer, settings, sync };

// The label of an entry ("About", "Updates", ...).
QString menuItemLabel(MenuItems item);
// The entries the menu shows now, in order: "Report" and "Settings" only while the API client of `services`
// holds an access token.
QList<MenuItems> visibleMenuItems(const AppServices& services);

class WindowTopBar : public QWidget {
    Q_OBJECT
public:
    explicit WindowTopBar(QList<QWidget*> actions, QWidget* parent = nullptr);
    const QList<QPointer<QWidget>>& actions() const { return actions_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QWidget>> actions_;
    QPointer<QWidget> watchedWindow_;
};

// The theme switch: tooltip "Bright mode" in the dark theme, "Dark Mode" in the light one; pressing it
// toggles the ThemeNotifier of the window (or `theme` when given).
class ThemeSwitchButton : public QWidget {
    Q_OBJECT
public:
    explicit ThemeSwitchButton(core::ThemeNotifier* theme = nullptr, QWidget* parent = nullptr);
    QToolButton* button() const { return button_; }
    core::ThemeNotifier* theme() const;
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QToolButton* button_;
    mutable QPointer<core::ThemeNotifier> theme_;
    QMetaObject::Connection changed_;
};

QWidget* buildWindowTitleBar(const AppServices& services, QWidget* context, QList<QWidget*> actions = {});
// A tool button "More" whose menu is rebuilt on every opening; the chosen entry runs with `context`.
QToolButton* optionsButton(const AppServices& services, QWidget* context);
// Runs one entry's action (what choosing it in the menu does).
void runMenuItem(const AppServices& services, MenuItems item, QWidget* context);
void showChangeServerDialog(const AppServices& services, QWidget* context);
// The dialog's text for a stored server name (none: "none selected").
QString changeServerText();
// Signs out without the login page, removes the stored server and provider names, opens "/server_selection".
QCoro::Task<> onChangeServer(AppServices services);

}  // namespace sondrix::ui
