#pragma once
// The scope selector of the browser panel: the server's scopes, fetched at start and every 15 s while
// connected, in a drop-down with a search box. A selected scope the server no longer offers is replaced by
// the first offered one; the one still offered gets its fresh record silently. The list state and its
// reconciliation with the query selection are ScopeListState, without widgets.
// THREADING: main thread only.
#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "core/delay_timer.h"
#include "rest/model/all_models.h"
#include "ui/widgets/app_services.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace sondrix::browser {
class QuerySelectionNotifier;
}

namespace sondrix::ui {
class FloatingPanel;
}

namespace sondrix::ui::browserpage {

using ScopeFetcher = std::function<QCoro::Task<std::vector<rest::ScopeReadV3>>()>;
// The scopes of the server of `services`.
ScopeFetcher serverScopes(const AppServices& services);

class ScopeListState : public QObject {
    Q_OBJECT
public:
    // Reconciles `selection`, which must outlive the state. A null `connected`: the application's connectivity
    // watch.
    ScopeListState(sondrix::browser::QuerySelectionNotifier& selection, ScopeFetcher fetch,
                   std::function<bool()> connected = {}, QObject* parent = nullptr);

    bool loaded() const { return loaded_; }
    const std::optional<std::vector<rest::ScopeReadV3>>& scopes() const { return scopes_; }
    const std::optional<rest::ScopeReadV3>& currentScope() const { return current_; }
    // " Loading scopes..", " No scopes assigned yet", or empty when the drop-down is shown.
    QString statusText() const;
    // The scopes whose lower-cased names contain the lower-cased text, in list order.
    std::vector<rest::ScopeReadV3> matching(const QString& text) const;

    // Nothing while offline; a failure is logged and leaves the state.
    QCoro::Task<> fetchScopes();
    void onScopeSelected(const rest::ScopeReadV3& scope);

signals:
    void changed();

private:
    sondrix::browser::QuerySelectionNotifier* selection_;
    ScopeFetcher fetch_;
    std::function<bool()> connected_;
    bool loaded_ = false;
    std::optional<std::vector<rest::ScopeReadV3>> scopes_;
    std::optional<rest::ScopeReadV3> current_;
};

class ScopeDropdown : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 15000;

    // Writes the chosen scope into the query selection of `services`.
    ScopeDropdown(const AppServices& services, QWidget* parent, ScopeFetcher fetch,
                  std::function<bool()> connected = {});

    ScopeListState& state() { return state_; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* button() const { return button_; }
    // The open menu's search field, or null while closed.
    QLineEdit* menuSearch() const;
    QListWidget* menuList() const;
    void openMenu();
    void closeMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void fillMenu();

    ScopeListState state_;
    QLabel* status_ = nullptr;
    QPushButton* button_ = nullptr;
    QPointer<FloatingPanel> menu_;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
    core::DelayTimer timer_;
};

}  // namespace sondrix::ui::browserpage
