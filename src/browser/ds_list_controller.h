#pragma once
// The paging, the poll and the retry behind the dataset list, without widgets: pages of 20 from the local
// database and the server go into a DsListNotifier, a poll picks up newer datasets, a failed page is tried
// again after the interval, and every change of the query selection starts over from the top.
// One retry timer per list, so a failing server never grows the number of retry chains. A reset bumps a
// generation counter: answers that arrive for an older generation are dropped, and a reset never waits for
// a load or a retry of the old selection.
// THREADING: main thread only; loads are coroutines resuming on the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include "browser/dataset_db.h"
#include "browser/ds_list_notifier.h"
#include "core/delay_timer.h"

namespace sondrix::browser {

class QuerySelectionNotifier;

// Where the list's datasets come from; tests put fakes here.
class DsListSources {
public:
    virtual ~DsListSources() = default;
    // The query selection has a scope uuid and the record of the selected scope is known.
    virtual bool hasScope() const = 0;
    virtual bool isConnected() const = 0;
    // Datasets of the current selection collected after `from` (when given), newest first; an absent
    // limit or offset means the source's default.
    virtual QCoro::Task<std::vector<DatasetDBPtr>> local(std::optional<QDateTime> from, std::optional<qint64> limit,
                                                         std::optional<qint64> offset) = 0;
    virtual QCoro::Task<std::vector<DatasetDBPtr>> remote(std::optional<QDateTime> from, std::optional<qint64> limit,
                                                          std::optional<qint64> offset) = 0;
};

class DatasetRepository;

// The pages of the repository's mirror and server; `hasScope` and `isConnected` answer for the list.
std::shared_ptr<DsListSources> repositoryDsListSources(std::shared_ptr<DatasetRepository> repository,
                                                       std::function<bool()> hasScope,
                                                       std::function<bool()> isConnected);
// The pages of `repository` (the process default where null: the local database and the server's search of
// the current query selection), the selected scope and the connectivity watch.
std::shared_ptr<DsListSources> defaultDsListSources(std::shared_ptr<DatasetRepository> repository = nullptr);

class DsListController : public QObject {
    Q_OBJECT
public:
    static constexpr int pageSize = 20;
    static constexpr int loadMoreThreshold = 10;
    static constexpr int defaultIntervalMs = 2000;

    // `selection` may be null (no resets on selection changes). The poll runs every `intervalMs` unless
    // `pickMode`; a failed page is tried again after `intervalMs`.
    DsListController(DsListNotifier* list, std::shared_ptr<DsListSources> sources, bool pickMode,
                     QuerySelectionNotifier* selection, int intervalMs = defaultIntervalMs, QObject* parent = nullptr);
    ~DsListController() override;

    // Loads the first page and starts the poll.
    void start();

    DsListNotifier* list() const { return list_; }
    bool pickMode() const { return pickMode_; }
    int currentPage() const { return currentPage_; }
    bool localExhausted() const { return localExhausted_; }
    bool remoteExhausted() const { return remoteExhausted_; }
    bool bothExhausted() const { return localExhausted_ && remoteExhausted_; }
    bool initialised() const { return initialised_; }
    bool isFetching() const { return fetchGeneration_ == generation_; }
    bool isRetryPending() const { return retryTimer_.isActive(); }
    quint64 generation() const { return generation_; }
    const core::DelayTimer& pollTimer() const { return pollTimer_; }
    bool hasScope() const { return sources_->hasScope(); }

    // The first currentPage × 20 merged entries, or all of them once both sources are exhausted.
    std::vector<DatasetDBPtr> datasetsToDisplay() const;

    // The view built row `row` of `shown` rows: one of the last ones asks for the next page.
    void rowShown(qsizetype row, qsizetype shown);

    // The next page, unless one is loading for the current selection; never fails.
    QCoro::Task<> fetch();
    // Starts over from page 0: pending retries are cancelled and answers of the old selection dropped.
    void refresh();
    // One poll step; never fails.
    QCoro::Task<> fetchLatestDatasets();
    // Asks an exhausted source again for what may have been added after the held entries; never fails.
    QCoro::Task<> refreshLastPage();

signals:
    // A page was counted, a source changed its exhausted state, or the list started over.
    void stateChanged();
    // The list started over: the view scrolls to the top.
    void resetStarted();

private:
    enum class Side { local, remote };
    // What one side's page did: added to the list, failed (logged), or answered for an older generation.
    enum class PageStep { added, failed, stale };

    QCoro::Task<> loadPage(quint64 generation);
    // One side's page at `offset`; a short page marks the side exhausted.
    QCoro::Task<PageStep> loadSidePage(Side side, std::shared_ptr<DsListSources> sources, quint64 generation,
                                       qint64 offset);
    QCoro::Task<> pollStep(quint64 generation);
    // The datasets newer than the newest held entry of each side; a failure of either is raised after both.
    QCoro::Task<> addNewerDatasets(std::shared_ptr<DsListSources> sources, quint64 generation);
    // Is there anything beyond what is held on an exhausted side? Then the last page is read again.
    QCoro::Task<> probeBeyondHeld(std::shared_ptr<DsListSources> sources, quint64 generation);
    // Static on purpose: after a suspension the controller may be gone, and nothing may read it through
    // `this` before `self` said it is still there.
    static bool isCurrent(const QPointer<DsListController>& self, quint64 generation)
    {
        return self && generation == self->generation_;
    }

    QPointer<DsListNotifier> list_;
    std::shared_ptr<DsListSources> sources_;
    bool pickMode_;
    int currentPage_ = 0;
    bool localExhausted_ = false;
    bool remoteExhausted_ = false;
    bool initialised_ = false;
    quint64 generation_ = 1;
    // The generation whose page load is under way (0: none).
    quint64 fetchGeneration_ = 0;
    bool pollInFlight_ = false;
    core::DelayTimer pollTimer_;
    core::DelayTimer retryTimer_;
};

}  // namespace sondrix::browser
