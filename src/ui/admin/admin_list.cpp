/*
 * Shared logic of the administration pages: search matching, error wording, batch awaiting and the
 * scope update built on it. applyScopeChanges() works out two disjoint sets and passes each
 * through awaitBatch(), whose exception after a failed addition ends the coroutine before a
 * removal is started.
 */
#include "ui/admin/admin_list.h"

#include "client/app_exception.h"

namespace sondrix::ui::admin {

bool matchesQuery(const QString& query, std::initializer_list<std::optional<QString>> texts)
{
    if (query.isEmpty()) {
        return true;
    }
    for (const auto& text : texts) {
        if (text && text->contains(query, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

QString currentErrorText()
{
    try {
        // Rethrows the current exception to sort it by type, so this may be called only while one
        // is being handled; otherwise the bare throw ends the program.
        throw;
    } catch (const client::AppException& e) {
        return e.toString();
    } catch (...) {
        return rest::http::describeException(std::current_exception());
    }
}

}  // namespace sondrix::ui::admin

namespace sondrix::ui::admin {

QCoro::Task<> awaitBatch(std::vector<QCoro::Task<>> tasks)
{
    // The tasks are already running, so awaiting them in turn does not serialise them. A failure
    // is kept rather than thrown at once, so the later tasks are still awaited; failures after the
    // first are dropped.
    std::exception_ptr first;
    for (auto& task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!first) {
                first = std::current_exception();
            }
        }
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

}  // namespace sondrix::ui::admin

#include <QTextStream>

namespace sondrix::ui::admin {

void consoleLine(const QString& line)
{
    QTextStream(stdout) << line << Qt::endl;
}

namespace {
QStringList uniqueMissing(const QStringList& from, const QStringList& in)
{
    QStringList out;
    for (const QString& uid : from) {
        if (!in.contains(uid) && !out.contains(uid)) {
            out << uid;
        }
    }
    return out;
}

QString setText(const QStringList& uids)
{
    return QLatin1Char('{') + uids.join(QStringLiteral(", ")) + QLatin1Char('}');
}
}  // namespace

QCoro::Task<> applyScopeChanges(QString initialLabel, QStringList initial, QStringList selected, UidCall add,
                                UidCall remove)
{
    initial.removeDuplicates();
    // From initial {a, b} and selected {b, c}, c is added, a is removed, and b causes no call.
    const QStringList toAdd = uniqueMissing(selected, initial);
    const QStringList toRemove = uniqueMissing(initial, selected);
    consoleLine(initialLabel + QLatin1Char(' ') + setText(initial));
    consoleLine(QStringLiteral("addScopes ") + setText(toAdd));
    consoleLine(QStringLiteral("removeScopes ") + setText(toRemove));
    std::vector<QCoro::Task<>> adds;
    for (const QString& uid : toAdd) {
        adds.push_back(add(uid));
    }
    co_await awaitBatch(std::move(adds));
    std::vector<QCoro::Task<>> removes;
    for (const QString& uid : toRemove) {
        removes.push_back(remove(uid));
    }
    co_await awaitBatch(std::move(removes));
}

}  // namespace sondrix::ui::admin
