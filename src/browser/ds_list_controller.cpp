/*
 * Fills a dataset list page by page from a local and a remote source and then keeps it current by
 * polling. A page step asks both sides at the same offset and counts the page only when neither
 * failed; otherwise a timer repeats it. The poll adds entries newer than those held, then probes
 * just past the held ones and can reopen a side that had been marked as exhausted. A refresh
 * raises generation_, and steps compare the number they started with after their awaits, so late
 * answers from before the refresh are dropped. The controller may be destroyed while a step is
 * suspended, hence the QPointer held in the coroutines.
 */
#include "browser/ds_list_controller.h"

#include <algorithm>
#include <exception>

#include <QSet>

#include "browser/dataset_repository.h"
#include "browser/error_text.h"
#include "browser/query_selection.h"
#include "core/app_logger.h"
#include "core/globals.h"
#include "core/stack_trace.h"
#include "core/uncaught_errors.h"

namespace sondrix::browser {

namespace {

// Adapts a repository to the list's source interface. The two conditions are functions, so they
// are evaluated afresh at each call and follow later changes of scope or connection.
class RepositorySources final : public DsListSources {
public:
    RepositorySources(std::shared_ptr<DatasetRepository> repository, std::function<bool()> hasScope,
                      std::function<bool()> isConnected)
        : repository_(std::move(repository)), hasScope_(std::move(hasScope)), isConnected_(std::move(isConnected))
    {
    }
    bool hasScope() const override { return hasScope_(); }
    bool isConnected() const override { return isConnected_(); }
    QCoro::Task<std::vector<DatasetDBPtr>> local(std::optional<QDateTime> from, std::optional<qint64> limit,
                                                 std::optional<qint64> offset) override
    {
        // The mirror needs a definite limit and offset. A poll passes neither, so it gets at most
        // 1000 local entries from the start of the range.
        return repository_->mirrorPage(from, limit.value_or(1000), offset.value_or(0));
    }
    QCoro::Task<std::vector<DatasetDBPtr>> remote(std::optional<QDateTime> from, std::optional<qint64> limit,
                                                  std::optional<qint64> offset) override
    {
        return repository_->serverPage(from, limit, offset);
    }

private:
    std::shared_ptr<DatasetRepository> repository_;
    std::function<bool()> hasScope_;
    std::function<bool()> isConnected_;
};

void logFailure(const QString& message)
{
    core::logger().error(message, currentErrorText(), core::StackTrace::capture());
}

// The start of the poll after the newest held entry: 1 microsecond later, rounded up to the millisecond
// the sources take, so the newest entry is never asked for again (it would replace its tile every tick).
std::optional<QDateTime> startAfter(const std::optional<rest::UtcDateTime>& newest)
{
    if (!newest) {
        return std::nullopt;
    }
    const qint64 micros = newest->microsSinceEpoch() + 1;
    const qint64 millis = micros / 1000 + (micros % 1000 > 0 ? 1 : 0);
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC);
}

QSet<QString> uuidsOf(const std::vector<DatasetDBPtr>& list)
{
    QSet<QString> out;
    for (const auto& d : list) {
        out.insert(d->uuid);
    }
    return out;
}

}  // namespace

std::shared_ptr<DsListSources> repositoryDsListSources(std::shared_ptr<DatasetRepository> repository,
                                                       std::function<bool()> hasScope,
                                                       std::function<bool()> isConnected)
{
    return std::make_shared<RepositorySources>(std::move(repository), std::move(hasScope), std::move(isConnected));
}

// A scope counts only when one is selected and its details can be found too; a missing repository
// is replaced by the process default.
std::shared_ptr<DsListSources> defaultDsListSources(std::shared_ptr<DatasetRepository> repository)
{
    return repositoryDsListSources(
        repository ? std::move(repository) : DatasetRepository::processDefault(),
        [] {
            return QuerySelectionNotifier::instance().selectedScopeUuid().has_value() && selectedScope().has_value();
        },
        [] { return core::connCheck().status == core::ConnectionStatus::connected; });
}

// One interval serves both the repeating poll and the single-shot retry. Without a selection
// object the list does not follow scope changes and has to be refreshed by its owner.
DsListController::DsListController(DsListNotifier* list, std::shared_ptr<DsListSources> sources, bool pickMode,
                                   QuerySelectionNotifier* selection, int intervalMs, QObject* parent)
    : QObject(parent), list_(list), sources_(std::move(sources)), pickMode_(pickMode)
{
    pollTimer_.setInterval(intervalMs);
    connect(&pollTimer_, &core::DelayTimer::timeout, this, [this] { core::detach(fetchLatestDatasets()); });
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(intervalMs);
    connect(&retryTimer_, &core::DelayTimer::timeout, this, [this] { core::detach(fetch()); });
    if (selection) {
        connect(selection, &QuerySelectionNotifier::changed, this, &DsListController::refresh);
    }
}

DsListController::~DsListController() = default;

// In pick mode the poll never starts here, so a first page skipped for lack of a scope waits for a
// refresh; a failed page still has the retry timer.
void DsListController::start()
{
    core::detach(fetch());
    if (!pickMode_) {
        pollTimer_.start();
    }
}

std::vector<DatasetDBPtr> DsListController::datasetsToDisplay() const
{
    if (!list_) {
        return {};
    }
    return list_->getDatasetsToDisplay(qsizetype(currentPage_) * pageSize, bothExhausted());
}

// Called as rows become visible. With 100 rows shown and a threshold of 20, row 81 is the first to
// ask for more. Repeated calls are harmless, as fetch ignores them while a page is loading. Before
// the first page is in, loading is left to the start, the retry and the poll.
void DsListController::rowShown(qsizetype row, qsizetype shown)
{
    if (row > shown - loadMoreThreshold && !bothExhausted() && initialised_) {
        core::detach(fetch());
    }
}

// fetchGeneration_ holds the generation whose page is loading and 0 when idle, so generation_
// itself must not be 0. If a fetch of generation 3 is suspended and a refresh makes it 4, the new
// fetch starts at once instead of waiting for the old one.
QCoro::Task<> DsListController::fetch()
{
    if (fetchGeneration_ == generation_) {
        co_return;
    }
    const quint64 generation = generation_;
    fetchGeneration_ = generation;
    QPointer<DsListController> self(this);
    try {
        co_await loadPage(generation);
    } catch (...) {
        logFailure(QStringLiteral("failed loading a page of the dataset list"));
    }
    // After a refresh the marker belongs to the newer fetch, and an older one finishing late must
    // not clear it.
    if (self && fetchGeneration_ == generation) {
        fetchGeneration_ = 0;
    }
}

// The sides are loaded one after the other, and a local failure does not keep the remote page from
// being tried. Without a scope it returns with initialised_ still false, which lets the poll try
// again.
QCoro::Task<> DsListController::loadPage(quint64 generation)
{
    const auto sources = sources_;
    if (!sources->hasScope()) {
        co_return;
    }
    QPointer<DsListController> self(this);
    const qint64 offset = qint64(currentPage_) * pageSize;
    bool failed = false;
    if (!localExhausted_) {
        const PageStep step = co_await loadSidePage(Side::local, sources, generation, offset);
        if (step == PageStep::stale) {
            co_return;
        }
        failed = step == PageStep::failed;
    }
    if (!remoteExhausted_) {
        const PageStep step = co_await loadSidePage(Side::remote, sources, generation, offset);
        if (step == PageStep::stale) {
            co_return;
        }
        failed = failed || step == PageStep::failed;
    }
    // currentPage_ stays put, so the retry asks for the same offset again. A side that succeeded
    // and is not exhausted is asked again too, so the list can be handed entries it already holds.
    if (failed) {
        // One timer: a new failure restarts the wait instead of adding a chain.
        retryTimer_.start();
        co_return;
    }
    ++currentPage_;
    initialised_ = true;
    emit stateChanged();
}

// Loads one page of one side into the list and reports what became of it. On stale the caller must
// return without touching any member, since the controller may no longer exist.
QCoro::Task<DsListController::PageStep> DsListController::loadSidePage(Side side,
                                                                       std::shared_ptr<DsListSources> sources,
                                                                       quint64 generation, qint64 offset)
{
    QPointer<DsListController> self(this);
    const bool remote = side == Side::remote;
    const qint64 limit = pageSize;
    // Outside the try block: GCC 12 loses locals declared inside one across the coroutine's suspensions.
    std::vector<DatasetDBPtr> page;
    try {
        if (remote) {
            page = co_await sources->remote(std::nullopt, limit, offset);
        } else {
            page = co_await sources->local(std::nullopt, limit, offset);
        }
        if (!isCurrent(self, generation)) {
            co_return PageStep::stale;
        }
        if (!page.empty() && list_) {
            list_->addDatasets(page);
        }
        // A short page means the side has no more. If its total is an exact multiple of the page
        // size, the last full page does not show this, and one further, empty page is needed to
        // find out.
        if (qsizetype(page.size()) < pageSize) {
            (remote ? remoteExhausted_ : localExhausted_) = true;
        }
    } catch (...) {
        if (!isCurrent(self, generation)) {
            co_return PageStep::stale;
        }
        logFailure(remote ? QStringLiteral("failed fetching remote datasets, error: ")
                          : QStringLiteral("failed fetching local datasets, error: "));
        co_return PageStep::failed;
    }
    co_return PageStep::added;
}

// Raising the generation comes first, so that steps still suspended are already out of date when
// listeners react to the signals. The fetch comes last because it reads the page number and flags
// reset above it.
void DsListController::refresh()
{
    ++generation_;
    retryTimer_.stop();
    emit resetStarted();
    initialised_ = false;
    localExhausted_ = false;
    remoteExhausted_ = false;
    currentPage_ = 0;
    if (list_) {
        list_->clear();
    }
    emit stateChanged();
    core::detach(fetch());
}

// One poll at a time: a tick that finds the last one still waiting is skipped. While disconnected
// the local side is not polled either. Both ways out of the try block lead to the flag's reset,
// without which polling would stop for good.
QCoro::Task<> DsListController::fetchLatestDatasets()
{
    if (pollInFlight_ || !sources_->isConnected()) {
        co_return;
    }
    pollInFlight_ = true;
    QPointer<DsListController> self(this);
    try {
        co_await pollStep(generation_);
    } catch (...) {
        logFailure(QStringLiteral("failed polling the dataset list"));
    }
    if (self) {
        pollInFlight_ = false;
    }
}

QCoro::Task<> DsListController::pollStep(quint64 generation)
{
    if (!initialised_) {
        // The poll is what retries a first page that failed or was skipped (no scope yet).
        core::detach(fetch());
        co_return;
    }
    const auto sources = sources_;
    if (!sources->hasScope() || !list_) {
        co_return;
    }
    QPointer<DsListController> self(this);
    // A failure here ends the step, so the probe is skipped for this tick.
    co_await addNewerDatasets(sources, generation);
    if (!isCurrent(self, generation)) {
        co_return;
    }
    co_await probeBeyondHeld(sources, generation);
}

// Each side has its own starting point, because their newest entries can differ. An empty list
// gives no starting point, and the sources are then asked without a lower bound.
QCoro::Task<> DsListController::addNewerDatasets(std::shared_ptr<DsListSources> sources, quint64 generation)
{
    QPointer<DsListController> self(this);
    std::optional<QDateTime> remoteStart;
    std::optional<QDateTime> localStart;
    if (!list_->datasets().empty()) {
        remoteStart = startAfter(list_->getLastDateRemote());
        localStart = startAfter(list_->getLastDateLocal());
    }
    // Both start now; each is awaited (also when the other failed) before a failure is raised.
    auto remoteTask = sources->remote(remoteStart, std::nullopt, std::nullopt);
    auto localTask = sources->local(localStart, std::nullopt, std::nullopt);
    std::exception_ptr failure;
    std::vector<DatasetDBPtr> newer;
    try {
        newer = co_await std::move(remoteTask);
    } catch (...) {
        failure = std::current_exception();
    }
    // Remote entries are shown as soon as they arrive, without waiting for the local answer.
    if (isCurrent(self, generation) && !newer.empty() && list_) {
        list_->addDatasets(newer);
    }
    // If the local await throws, newer keeps its content, and without this the remote entries
    // would be added a second time.
    newer.clear();
    try {
        newer = co_await std::move(localTask);
    } catch (...) {
        if (!failure) {
            failure = std::current_exception();
        }
    }
    if (!isCurrent(self, generation)) {
        co_return;
    }
    if (!newer.empty() && list_) {
        list_->addDatasets(newer);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Asks each side for the single entry after those held: with 30 local entries the offset is 30,
// which is the 31st. This finds additions that are not newer than the newest held entry and so
// escape addNewerDatasets.
QCoro::Task<> DsListController::probeBeyondHeld(std::shared_ptr<DsListSources> sources, quint64 generation)
{
    QPointer<DsListController> self(this);
    const auto localHeld = list_->getLocalDs();
    const auto remoteHeld = list_->getRemoteDs();
    const qint64 localCount = qint64(localHeld.size());
    const qint64 remoteCount = qint64(remoteHeld.size());
    const qint64 one = 1;
    const auto localProbe = co_await sources->local(std::nullopt, one, localCount);
    if (!isCurrent(self, generation)) {
        co_return;
    }
    const auto remoteProbe = co_await sources->remote(std::nullopt, one, remoteCount);
    if (!isCurrent(self, generation) || !list_) {
        co_return;
    }
    // The list is read again because it may have grown during the two awaits.
    const bool localKnown = !localProbe.empty() && uuidsOf(list_->getLocalDs()).contains(localProbe.front()->uuid);
    const bool remoteKnown = !remoteProbe.empty() && uuidsOf(list_->getRemoteDs()).contains(remoteProbe.front()->uuid);
    // An entry past the held ones matters only on a side marked exhausted; on an open side it is
    // just the next page. One probe that turns up a held dataset holds back the refresh for both
    // sides.
    if (!localKnown && !remoteKnown &&
        ((!localProbe.empty() && localExhausted_) || (!remoteProbe.empty() && remoteExhausted_))) {
        core::detach(refreshLastPage());
    }
}

// Tops up each exhausted side to the number of pages already counted, plus one entry to learn
// whether more follows. With 2 pages of 50 and 70 held, k is 100 - 70 + 1 = 31, asked from offset
// 70: 30 entries fill the pages, and a 31st proves there is another.
QCoro::Task<> DsListController::refreshLastPage()
{
    const auto sources = sources_;
    if (!sources->hasScope() || !list_) {
        co_return;
    }
    QPointer<DsListController> self(this);
    const quint64 generation = generation_;
    try {
        if (localExhausted_) {
            const qint64 held = qint64(list_->getLocalDs().size());
            const qint64 k = std::max<qint64>(0, qint64(currentPage_) * pageSize - held + 1);
            const auto more = co_await sources->local(std::nullopt, k, held);
            if (!isCurrent(self, generation)) {
                co_return;
            }
            // Getting all k entries reopens the side, so scrolling loads from it again; fewer
            // leave it exhausted. If more is held than the pages cover, k is 0 and this test
            // passes whatever comes back.
            if (qint64(more.size()) >= k) {
                localExhausted_ = false;
            }
            if (!more.empty() && list_) {
                list_->addDatasets(more);
            }
            emit stateChanged();
        }
        // The flag and the list are looked at again here, since the local half may have suspended
        // and the list may be gone.
        if (remoteExhausted_ && list_) {
            const qint64 held = qint64(list_->getRemoteDs().size());
            const qint64 k = std::max<qint64>(0, qint64(currentPage_) * pageSize - held + 1);
            const auto more = co_await sources->remote(std::nullopt, k, held);
            if (!isCurrent(self, generation)) {
                co_return;
            }
            if (qint64(more.size()) >= k) {
                remoteExhausted_ = false;
            }
            if (!more.empty() && list_) {
                list_->addDatasets(more);
            }
            emit stateChanged();
        }
    } catch (...) {
        // The log entry is dropped when the controller was destroyed in the meantime.
        if (self) {
            logFailure(QStringLiteral("error refreshing last page of ds list: "));
        }
    }
}

}  // namespace sondrix::browser
