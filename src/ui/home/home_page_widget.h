#pragma once
// The page of "/homepage": the pages of the signed-in user's role under the window bar, refreshed from the
// server every 15 seconds, with "Log out" and the keyboard shortcuts of the opened datasets.
// THREADING: main thread only (a widget; the refresh is a coroutine on the main thread).
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "core/delay_timer.h"
#include "datasets/opened_datasets_notifier.h"
#include "rest/model/enums.h"
#include "ui/home/sondrix_pages.h"
#include "ui/widgets/app_services.h"
#include "ui/widgets/home_intent.h"

class QToolButton;

namespace sondrix::ui {

class PageSelectorWidget;

class HomePageWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int refreshIntervalMs = 15000;

    // The pages open datasets into the services' open tabs.
    explicit HomePageWidget(const AppServices& services, QWidget* parent = nullptr);

    datasets::OpenedDatasetsNotifier* openedDatasets() const { return openedDatasets_; }
    std::optional<rest::Role> role() const { return role_; }
    PageSelectorWidget* pageSelector() const { return selector_; }
    QToolButton* logOutButton() const { return logOut_; }
    const core::DelayTimer& refreshTimer() const { return timer_; }

    // One refresh: with an access token, fetch the signed-in user and rebuild the pages for its role.
    QCoro::Task<> updateUserData();

protected:
    // Leaves an arrow key to a focused control inside the page that moves with it.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void intentRaised(sondrix::ui::HomeIntent intent);

private:
    void setPages(std::optional<rest::Role> role);

    AppServices services_;
    QPointer<datasets::OpenedDatasetsNotifier> openedDatasets_;
    SondrixPages pages_;
    std::optional<rest::Role> role_;
    core::DelayTimer timer_;
    QToolButton* logOut_;
    PageSelectorWidget* selector_;
};

}  // namespace sondrix::ui
