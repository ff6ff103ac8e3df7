#pragma once
// The state behind every administration list page: the full list of the last completed load, the shown
// list after the search filter, and whether the newest load is waiting or has failed. Loads may overlap;
// each one that completes refills the lists, and the page shows the state of the newest one.
// THREADING: main thread only.
#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include "core/app_logger.h"
#include "core/stack_trace.h"
#include "rest/http/http_types.h"

namespace sondrix::ui::admin {

// Case-insensitive containment in any of the texts; an empty query matches everything.
bool matchesQuery(const QString& query, std::initializer_list<std::optional<QString>> texts);

// The error text of the exception in flight, as lists and logs show it.
QString currentErrorText();

enum class LoadState { loading, failed, loaded };

class ListSignals : public QObject {
    Q_OBJECT
signals:
    // The shown list or the load state changed.
    void changed();
};

template <class T>
class AdminList {
public:
    using Fetch = std::function<QCoro::Task<std::vector<T>>()>;
    using Matches = std::function<bool(const T&, const QString& query)>;
    using Newer = std::function<bool(const T&, const T&)>;

    AdminList(Fetch fetch, Matches matches, Newer newer, QString failureLogPrefix)
        : fetch_(std::move(fetch)),
          matches_(std::move(matches)),
          newer_(std::move(newer)),
          failureLogPrefix_(std::move(failureLogPrefix))
    {
    }

    ListSignals* signalSource() { return &signals_; }
    const std::vector<T>& all() const { return all_; }
    const std::vector<T>& shown() const { return shown_; }
    LoadState state() const { return state_; }
    const QString& errorText() const { return errorText_; }
    const QString& search() const { return search_; }

    void setSearch(const QString& text)
    {
        search_ = text;
        filter();
        emit signals_.changed();
    }

    // Starts a load and makes it the one shown; completes when it has ended (never throws).
    QCoro::Task<> refresh()
    {
        const quint64 generation = ++generation_;
        state_ = LoadState::loading;
        emit signals_.changed();
        QPointer<ListSignals> alive(&signals_);
        std::optional<std::vector<T>> result;
        QString error;
        try {
            result = co_await fetch_();
        } catch (...) {
            error = currentErrorText();
        }
        if (!alive) {
            co_return;
        }
        if (result) {
            all_ = std::move(*result);
            std::stable_sort(all_.begin(), all_.end(), newer_);
            filter();
        } else if (!failureLogPrefix_.isEmpty()) {
            core::logger().error(failureLogPrefix_ + error, std::nullopt, core::StackTrace::capture());
        }
        if (generation == generation_) {
            state_ = result ? LoadState::loaded : LoadState::failed;
            errorText_ = error;
        }
        emit signals_.changed();
    }

private:
    void filter()
    {
        shown_.clear();
        for (const T& item : all_) {
            if (matches_(item, search_)) {
                shown_.push_back(item);
            }
        }
    }

    Fetch fetch_;
    Matches matches_;
    Newer newer_;
    QString failureLogPrefix_;
    ListSignals signals_;
    std::vector<T> all_;
    std::vector<T> shown_;
    QString search_;
    LoadState state_ = LoadState::loading;
    QString errorText_;
    quint64 generation_ = 0;
};

// The items of `current` missing from `initial`, in the order of `current`.
template <class T, class Eq = std::equal_to<T>>
std::vector<T> missingFrom(const std::vector<T>& current, const std::vector<T>& initial, Eq eq = {})
{
    std::vector<T> out;
    for (const T& item : current) {
        if (std::none_of(initial.begin(), initial.end(), [&](const T& other) { return eq(item, other); })) {
            out.push_back(item);
        }
    }
    return out;
}

}  // namespace sondrix::ui::admin

namespace sondrix::ui::admin {

// Awaits every task of a batch that was started at once; the first failure is thrown after all have ended.
QCoro::Task<> awaitBatch(std::vector<QCoro::Task<>> tasks);

}  // namespace sondrix::ui::admin

namespace sondrix::ui::admin {

using UidCall = std::function<QCoro::Task<>(QString uid)>;

// Brings a set of scope uids from `initial` to `selected`: every addition at once, then, when all of them
// succeeded, every removal at once. Writes "<initialLabel> ", "addScopes " and "removeScopes " lines.
QCoro::Task<> applyScopeChanges(QString initialLabel, QStringList initial, QStringList selected, UidCall add,
                                UidCall remove);

// One line on the standard output.
void consoleLine(const QString& line);

}  // namespace sondrix::ui::admin
