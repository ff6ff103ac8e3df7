/*
 * Swaps whole pages on a widget stack by route name; the factories sit in an ordered map, so
 * routeNames comes out sorted.
 */
#include "ui/app/navigator.h"

#include <stdexcept>

namespace sondrix::ui {

Navigator::Navigator(RouteTable routes, QWidget* home, QWidget* parent)
    : QStackedWidget(parent), routes_(std::move(routes))
{
    setObjectName(QStringLiteral("Navigator"));
    if (home) {
        addWidget(home);
        setCurrentWidget(home);
    }
}

QStringList Navigator::routeNames() const
{
    QStringList names;
    for (const auto& [name, factory] : routes_) {
        names.append(name);
    }
    return names;
}

void Navigator::pushReplacementNamed(const QString& route)
{
    const auto it = routes_.find(route);
    if (it == routes_.end()) {
        throw std::invalid_argument("Could not find a route named \"" + route.toStdString() + "\"");
    }
    // Built while the old page is still in place, so a factory that throws leaves the page and the
    // route unchanged.
    QWidget* page = it->second();
    QWidget* old = currentWidget();
    addWidget(page);
    setCurrentWidget(page);
    if (old) {
        // removeWidget leaves the page a child of the stack, so it has to be hidden and deleted
        // separately.
        removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    currentRoute_ = route;
    emit routeChanged(route);
}

}  // namespace sondrix::ui
