/*
 * Loads the scopes the user can work in, keeps track of the current one and offers them in a
 * floating menu with a search field. ScopeListState fetches the list, reconciles it with the scope
 * in the query selection, writes choices back there and emits changed(). ScopeDropdown answers
 * with refresh(), which shows either a status line or the button and refills an open menu. The
 * menu exists only while it is open, and its rows refer to scopes by their position in the
 * filtered list.
 */
#include "ui/browser/page/scope_dropdown.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "browser/query_selection.h"
#include "client/api_client.h"
#include "core/app_logger.h"
#include "core/conn_check.h"
#include "core/globals.h"
#include "core/uncaught_errors.h"
#include "localdb/console.h"
#include "ui/widgets/floating_panel.h"

namespace sondrix::ui::browserpage {

using sondrix::browser::QuerySelectionNotifier;

namespace {

bool appConnected()
{
    return core::connCheck().status == core::ConnectionStatus::connected;
}

}  // namespace

ScopeFetcher serverScopes(const AppServices& services)
{
    client::ApiClient* api = services.api;
    return [api] { return api->getScopesV3(); };
}

// An empty `connected` is replaced by the application-wide connection check. The test runs at each
// fetch, so a later reconnect is noticed.
ScopeListState::ScopeListState(QuerySelectionNotifier& selection, ScopeFetcher fetch, std::function<bool()> connected,
                               QObject* parent)
    : QObject(parent),
      selection_(&selection),
      fetch_(std::move(fetch)),
      connected_(connected ? std::move(connected) : std::function<bool()>(appConnected))
{
}

QString ScopeListState::statusText() const
{
    // Tested before the list, so that a list not yet fetched is not reported as an empty one. An
    // empty result tells refresh() to show the button.
    if (!loaded_) {
        return QStringLiteral(" Loading scopes..");
    }
    if (!scopes_ || scopes_->empty()) {
        return QStringLiteral(" No scopes assigned yet");
    }
    return {};
}

// Ignores case and keeps the order of the fetched list; an empty text matches every scope.
// fillMenu() and the click handler both call this and rely on getting the same order for the same
// text.
std::vector<rest::ScopeReadV3> ScopeListState::matching(const QString& text) const
{
    std::vector<rest::ScopeReadV3> out;
    if (!scopes_) {
        return out;
    }
    const QString needle = text.toLower();
    for (const auto& scope : *scopes_) {
        if (scope->name.toLower().contains(needle)) {
            out.push_back(scope);
        }
    }
    return out;
}

QCoro::Task<> ScopeListState::fetchScopes()
{
    // Offline, the fetch ends without touching the list or emitting changed(), and the timer tries
    // again later.
    if (!connected_()) {
        co_return;
    }
    // Guard and copied fetcher let the coroutine outlive this object: after the wait nothing of it
    // is used unless it still exists.
    QPointer<ScopeListState> self(this);
    const ScopeFetcher fetch = fetch_;
    std::vector<rest::ScopeReadV3> list;
    try {
        list = co_await fetch();
    } catch (...) {
        core::AppLogger::instance().warning(QStringLiteral("Could not load the scopes: ") +
                                            core::currentExceptionText());
        co_return;
    }
    if (!self) {
        co_return;
    }
    scopes_ = list;
    auto& q = *selection_;
    const auto selected = q.selectedScopeUuid();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const rest::ScopeReadV3& s) { return selected && s->uid == *selected; });
    if (found != list.end()) {
        // A fresh record (for example new schemas) reaches its readers without a notification.
        current_ = *found;
        sondrix::browser::selectedScope() = *found;
    } else if (!list.empty()) {
        // Reached when no scope is selected or the selected one has left the list: with B selected
        // and A and C fetched, A becomes the scope of the query.
        current_ = list.front();
        q.updateScope(list.front()->uid, list.front());
    } else {
        current_.reset();
        q.updateScope(std::nullopt, std::nullopt);
    }
    // A skipped or failed fetch returns before this line, so being offline is not shown as having
    // no scopes.
    loaded_ = true;
    emit changed();
}

void ScopeListState::onScopeSelected(const rest::ScopeReadV3& scope)
{
    current_ = scope;
    selection_->updateScope(scope->uid, scope);
    emit changed();
}

// ---- ScopeDropdown ----

ScopeDropdown::ScopeDropdown(const AppServices& services, QWidget* parent, ScopeFetcher fetch,
                             std::function<bool()> connected)
    : QWidget(parent), state_(*services.querySelection, std::move(fetch), std::move(connected))
{
    auto* stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("scopeStatus"));
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("scopeButton"));
    button_->setToolTip(QStringLiteral("Select scope"));
    button_->setStyleSheet(QStringLiteral("text-align:left; padding:4px 8px"));
    stack->addWidget(status_);
    stack->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, &ScopeDropdown::openMenu);
    connect(&state_, &ScopeListState::changed, this, &ScopeDropdown::refresh);
    // Shows the status text at once, before the first fetch has answered.
    refresh();

    timer_.setInterval(kRefreshMs);
    connect(&timer_, &core::DelayTimer::timeout, this, [this] { core::detach(state_.fetchScopes()); });
    timer_.start();
    core::detach(state_.fetchScopes());
}

void ScopeDropdown::refresh()
{
    // The cast holds because the constructor installs a QStackedLayout as this widget's layout.
    auto* stack = static_cast<QStackedLayout*>(layout());
    const QString status = state_.statusText();
    if (!status.isEmpty()) {
        status_->setText(status);
        stack->setCurrentWidget(status_);
        // Without scopes there is nothing to pick, so a menu still open from an earlier list goes
        // away.
        closeMenu();
        return;
    }
    const auto& current = state_.currentScope();
    const QString name = current ? (*current)->name : QStringLiteral("Select scope");
    // Leaves 24 pixels for padding but never less than 60 for the text: a width of 300 gives 276,
    // a width of 50 gives 60.
    button_->setText(button_->fontMetrics().elidedText(name, Qt::ElideRight, std::max(60, width() - 24)));
    stack->setCurrentWidget(button_);
    fillMenu();
}

QLineEdit* ScopeDropdown::menuSearch() const
{
    // search_ and list_ keep their old addresses after closeMenu(), so menu_ decides whether they
    // may be used.
    return menu_ ? search_ : nullptr;
}

QListWidget* ScopeDropdown::menuList() const
{
    return menu_ ? list_ : nullptr;
}

void ScopeDropdown::openMenu()
{
    // A click on the button while the menu is open changes nothing, and before the first list has
    // arrived there is nothing to open.
    if (menu_ || !state_.scopes()) {
        return;
    }
    // The window is the parent, so the menu can reach beyond the bounds of this small widget.
    QWidget* host = window();
    menu_ = new FloatingPanel(8, 8, host);
    menu_->setObjectName(QStringLiteral("scopeMenu"));
    auto* layout = new QVBoxLayout(menu_);
    layout->setContentsMargins(menu_->shadowSide() + 6, 6, menu_->shadowSide() + 6, menu_->shadowBottom() + 6);
    search_ = new QLineEdit(menu_);
    search_->setPlaceholderText(QStringLiteral("Search scope..."));
    list_ = new QListWidget(menu_);
    list_->setTextElideMode(Qt::ElideRight);
    layout->addWidget(search_);
    layout->addWidget(list_);
    connect(search_, &QLineEdit::textChanged, this, &ScopeDropdown::fillMenu);
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int index = item->data(Qt::UserRole).toInt();
        const auto matches = state_.matching(search_->text());
        if (index >= 0 && index < int(matches.size())) {
            // Copied and followed by closeMenu() before the choice is reported: onScopeSelected()
            // leads to refresh() and fillMenu(), which would otherwise clear the list while its
            // click is still being handled.
            const rest::ScopeReadV3 chosen = matches[size_t(index)];
            closeMenu();
            state_.onScopeSelected(chosen);
        }
    });
    fillMenu();
    const QPoint below = mapTo(host, QPoint(0, height()));
    // Placed right under the dropdown, at least 220 wide: a dropdown of 180 gets a menu of 220,
    // one of 260 a menu of 260.
    menu_->setGeometry(QRect(below, QSize(std::max(width(), 220), 300)));
    menu_->show();
    menu_->raise();
    // Clicks outside the menu go to other widgets, so the filter has to sit on the application.
    // closeMenu() takes it off again.
    qApp->installEventFilter(this);
    localdb::printLine(QStringLiteral("request focus"));
    // The menu may be closed within the 100 ms; the guarded pointer is then null and the focus
    // stays where it is.
    QPointer<QLineEdit> field(search_);
    core::DelayTimer::singleShot(100, this, [field] {
        if (field) {
            field->setFocus();
        }
    });
}

void ScopeDropdown::closeMenu()
{
    if (menu_) {
        // Closing clears the search text: the menu and its field go with it.
        qApp->removeEventFilter(this);
        // Deletion is deferred because the call can come from a signal of the menu's own list.
        // Clearing menu_ at once makes the other methods treat it as closed.
        menu_->deleteLater();
        menu_ = nullptr;
    }
}

bool ScopeDropdown::eventFilter(QObject* watched, QEvent* event)
{
    if (menu_) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            closeMenu();
            return true;
        }
        auto* w = qobject_cast<QWidget*>(watched);
        // A press elsewhere in the same window closes the menu and still reaches the widget under
        // it. The button is left out, so pressing it does not close the menu.
        if (event->type() == QEvent::MouseButtonPress && w && w->window() == window() && w != menu_ &&
            !menu_->isAncestorOf(w) && w != button_) {
            closeMenu();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ScopeDropdown::fillMenu()
{
    if (!menu_) {
        return;
    }
    list_->clear();
    const auto matches = state_.matching(search_->text());
    const auto& current = state_.currentScope();
    for (int i = 0; i < int(matches.size()); ++i) {
        auto* item = new QListWidgetItem(matches[size_t(i)]->name, list_);
        // The row carries its position in the matches, which the click handler looks up again with
        // the same search text.
        item->setData(Qt::UserRole, i);
        // Marks the current scope when it is among the matches. This does not emit itemClicked, so
        // filling the list never selects a scope.
        if (current && (*current)->uid == matches[size_t(i)]->uid) {
            list_->setCurrentItem(item);
        }
    }
}

}  // namespace sondrix::ui::browserpage
