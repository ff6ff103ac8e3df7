#pragma once
// The application's navigator: one page at a time on a stack, first the home page it is given (the launch
// screen), then named routes. pushReplacementNamed builds the route's page and destroys the one it
// replaces (deferred, so a page may navigate from inside its own callbacks).
// THREADING: main thread only (a widget).
#include <functional>
#include <map>

#include <QPointer>
#include <QStackedWidget>
#include <QString>

#include "core/globals.h"

namespace sondrix::ui {

class Navigator : public QStackedWidget, public core::RouteNavigator {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*()>;
    using RouteTable = std::map<QString, PageFactory>;

    Navigator(RouteTable routes, QWidget* home, QWidget* parent = nullptr);

    // Throws std::invalid_argument for a route that is not in the table; the current page stays then.
    void pushReplacementNamed(const QString& route) override;

    QWidget* currentPage() const { return currentWidget(); }
    // The route of the current page; empty while the home page is shown.
    const QString& currentRoute() const { return currentRoute_; }
    QStringList routeNames() const;

signals:
    void routeChanged(const QString& route);

private:
    RouteTable routes_;
    QString currentRoute_;
};

}  // namespace sondrix::ui
