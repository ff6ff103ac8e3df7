/*
 * Builds the entries of the dataset menus and carries out the chosen one, either by copying text
 * or by changing a ranking, where -1 is hidden, 0 is plain and above 0 is a favourite. A change is
 * wrapped in an action and run through runApiActionOrNotify with a message callback; the menus
 * then re-read the datasets and pass copies to the list. Because views, lists and menus may be
 * gone when a wait ends, the coroutines work on copied dataset pointers and on guarded pointers.
 */
#include "ui/dataset_actions/dataset_menus.h"

#include <algorithm>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include "browser/dataset_copy_texts.h"
#include "browser/error_text.h"
#include "browser/local_db_manager.h"
#include "browser/local_remote_queries.h"
#include "client/api_client.h"
#include "client/app_exception.h"
#include "core/app_logger.h"
#include "core/globals.h"
#include "core/stack_trace.h"
#include "localdb/dataset_dao.h"
#include "ui/widgets/transient_notice.h"

namespace sondrix::ui::browserlist {

using browser::DatasetDBPtr;

namespace {

std::function<void(const QString&)> notifierFor(QPointer<QWidget> context)
{
    // Captures the guarded pointer, so a widget destroyed before the message arrives turns into
    // null and showMenuMessage drops the text.
    return [context](const QString& text) { showMenuMessage(context, text); };
}

const QString kCopied = QStringLiteral("Copied to Clipboard");

}  // namespace

void showMenuMessage(QWidget* context, const QString& text)
{
    if (context) {
        showTransientNotice(context, text);
    }
}

void copyToClipboard(QWidget* context, const QString& text)
{
    // The text reaches the clipboard even without a context; only the notice is left out then.
    QGuiApplication::clipboard()->setText(text);
    showMenuMessage(context, kCopied);
}

QMenu* popupEntries(QWidget* parent, const std::vector<MenuEntry>& entries, QPoint globalPos)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("datasetMenu"));
    // popup() returns while the menu is still open, so the caller can connect to the returned
    // menu. The pointer must not be used once the menu has closed and deleted itself.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto& e : entries) {
        QAction* action = menu->addAction(e.label);
        // Without a value the action's data stays an invalid QVariant, which tells it apart from
        // an entry with an empty text.
        if (e.value) {
            action->setData(*e.value);
        }
    }
    menu->popup(globalPos);
    return menu;
}

QString favouriteToggleName(qint64 ranking)
{
    // Has to agree with toggleFavourite, which sends both 1 and -1 to 0: for a favourite that is a
    // removal, for a hidden dataset an unhide.
    return ranking == 0  ? QStringLiteral("Add to favourites")
           : ranking > 0 ? QStringLiteral("Remove from favourites")
                         : QStringLiteral("Unhide");
}

QCoro::Task<bool> toggleFavourite(AppServices services, DatasetDBPtr dataset, QPointer<QWidget> context)
{
    client::ApiClient* api = services.api;
    // Kept for the revert below, because the action re-reads the dataset and its ranking may have
    // changed by then.
    const qint64 old = dataset->ranking;
    const qint64 ranking = old == 0 ? 1 : 0;
    // A coroutine lambda reads its captures from the closure, so action is a local that lives in
    // this frame until the awaited call is done.
    client::ApiAction action = [api, services, dataset, ranking]() -> QCoro::Task<> {
        if (dataset->isLocal) {
            localdb::DatasetsCompanion c;
            c.ranking = ranking;
            co_await services.mirror().datasetDao().updateDataset(dataset->uuid, c);
            co_await dataset->updateLocalDs();
        }
        if (dataset->isRemote) {
            const rest::DatasetUpdate update(
                [&](rest::DatasetUpdateBuilder& b) { b.set(&rest::DatasetUpdateFields::ranking, ranking); });
            // If this throws, the local row already holds the new ranking; the revert further down
            // exists for this case.
            co_await api->updateDataset(dataset->uuid, update);
            co_await dataset->updateRemoteDs();
        }
    };
    auto notify = notifierFor(context);
    const QPointer<QObject> actionContext(context.data());
    const QString actionText = QStringLiteral("update the favorite status");
    const bool ok = co_await client::runApiActionOrNotify(actionContext, action, actionText, notify);
    // Runs for any failure of the action, so if the local write itself failed, the old value is
    // simply written again. A failing revert is logged, and the caller still gets false.
    if (!ok && dataset->isLocal) {
        try {
            localdb::DatasetsCompanion c;
            c.ranking = old;
            co_await services.mirror().datasetDao().updateDataset(dataset->uuid, c);
            co_await dataset->updateLocalDs(browser::kRankingRereadFloor);
        } catch (...) {
            core::logger().error(QStringLiteral("Failed to revert local ranking change: "), browser::currentErrorText(),
                                 core::StackTrace::capture());
        }
    }
    co_return ok;
}

DatasetCopyMenu::DatasetCopyMenu(DatasetDBPtr dataset, browser::DsListNotifier* list, QWidget* context)
    : dataset_(std::move(dataset)), list_(list), context_(context)
{
}

std::vector<MenuEntry> DatasetCopyMenu::buildDropdownItems() const
{
    const auto& d = *dataset_;
    // The hide or unhide entry carries a command that onItemClicked matches word for word; the
    // other values are the finished texts, fixed when the menu is built.
    const bool hidden = d.ranking == -1;
    return {
        {QStringLiteral("UUID"), browser::uuid32(d)},
        {QStringLiteral("Alt UID"), d.altUid},
        {QStringLiteral("Link"), core::datasetWebLink(d.uuid)},
        {QStringLiteral("Dataset details"), browser::datasetDetailsToString(d)},
        {QStringLiteral("Python Import"), browser::datasetPythonSnippet(d)},
        {hidden ? QStringLiteral("Unhide") : QStringLiteral("Hide"),
         hidden ? QStringLiteral("unhide") : QStringLiteral("hide")},
    };
}

QCoro::Task<> DatasetCopyMenu::onItemClicked(QString value)
{
    if (value == QStringLiteral("hide")) {
        const QString action = QStringLiteral("hide the dataset");
        const QString success = QStringLiteral("Dataset hidden");
        co_await applyRanking(-1, action, success);
    } else if (value == QStringLiteral("unhide")) {
        const QString action = QStringLiteral("unhide the dataset");
        const QString success = QStringLiteral("Dataset unhidden");
        co_await applyRanking(0, action, success);
    } else {
        copyToClipboard(context_, value);
    }
}

QCoro::Task<> DatasetCopyMenu::applyRanking(qint64 ranking, QString actionText, QString success)
{
    // Copies: the menu object may go with its view while this runs.
    const DatasetDBPtr dataset = dataset_;
    const QPointer<browser::DsListNotifier> list = list_;
    const QPointer<QWidget> context = context_;
    client::ApiAction action = [dataset, ranking]() -> QCoro::Task<> {
        co_await browser::DatasetUpdater::updateSingleDataset(dataset, ranking);
    };
    auto notify = notifierFor(context);
    const bool ok =
        co_await client::runApiActionOrNotify(QPointer<QObject>(context.data()), action, actionText, notify);
    // Runs after a failed change too, so the list shows what was stored rather than what was asked
    // for, in case the change got through only in part.
    try {
        if (dataset->isLocal) {
            co_await dataset->updateLocalDs(browser::kRankingRereadFloor);
        }
        if (dataset->isRemote) {
            co_await dataset->updateRemoteDs();
        }
        if (list) {
            list->replaceDataset(dataset->copyWith());
        }
    } catch (...) {
        // A failed refresh is only logged: ok speaks for the change itself, so the success message
        // can still follow.
        core::logger().error(QStringLiteral("Error refreshing dataset after ranking update: "),
                             browser::currentErrorText(), core::StackTrace::capture());
    }
    if (ok) {
        showMenuMessage(context, success);
    }
}

DatasetMultiSelectionMenu::DatasetMultiSelectionMenu(std::vector<DatasetDBPtr> datasets, browser::DsListNotifier* list,
                                                     QWidget* context)
    : datasets_(std::move(datasets)), list_(list), context_(context)
{
}

std::vector<MenuEntry> DatasetMultiSelectionMenu::buildDropdownItems() const
{
    // The selection may be mixed, so an entry appears as soon as one dataset fits it. Rankings 1
    // and -1 together give all four ranking entries; a selection of plain datasets (0) gets only
    // the favourite and hide entries.
    const auto any = [this](auto pred) {
        return std::any_of(datasets_.begin(), datasets_.end(), [&](const DatasetDBPtr& d) { return pred(d->ranking); });
    };
    std::vector<MenuEntry> out = {
        {QStringLiteral("Copy UUIDs"), QStringLiteral("uuids")},
        {QStringLiteral("Copy Alt UIDs"), QStringLiteral("altuids")},
        {QStringLiteral("Copy Links"), QStringLiteral("links")},
        {QStringLiteral("Copy Python Import"), QStringLiteral("python")},
    };
    if (any([](qint64 r) { return r < 1; })) {
        out.push_back({QStringLiteral("Mark as favorite"), QStringLiteral("like")});
    }
    if (any([](qint64 r) { return r > 0; })) {
        out.push_back({QStringLiteral("Remove from favorites"), QStringLiteral("unlike")});
    }
    if (any([](qint64 r) { return r == -1; })) {
        out.push_back({QStringLiteral("Unhide"), QStringLiteral("unhide")});
    }
    if (any([](qint64 r) { return r != -1; })) {
        out.push_back({QStringLiteral("Hide"), QStringLiteral("hide")});
    }
    return out;
}

QCoro::Task<> DatasetMultiSelectionMenu::onItemClicked(QString value)
{
    if (value == QStringLiteral("like")) {
        const QString action = QStringLiteral("mark the datasets as favorites");
        const QString success = QStringLiteral("Marked as favorites");
        co_await applyRanking(1, action, success);
    } else if (value == QStringLiteral("unlike")) {
        // Applies the same ranking as unhide, 0, to the whole selection; just the messages differ.
        const QString action = QStringLiteral("remove the datasets from favorites");
        const QString success = QStringLiteral("Removed from favorites");
        co_await applyRanking(0, action, success);
    } else if (value == QStringLiteral("hide")) {
        const QString action = QStringLiteral("hide the selected datasets");
        const QString success = QStringLiteral("Hidden selected datasets");
        co_await applyRanking(-1, action, success);
    } else if (value == QStringLiteral("unhide")) {
        const QString action = QStringLiteral("unhide the selected datasets");
        const QString success = QStringLiteral("Unhidden selected datasets");
        co_await applyRanking(0, action, success);
    } else {
        const QString text = browser::multiDatasetCopyText(datasets_, value);
        // An empty result leaves the clipboard as it was and shows no notice.
        if (!text.isEmpty()) {
            copyToClipboard(context_, text);
        }
    }
}

QCoro::Task<> DatasetMultiSelectionMenu::applyRanking(qint64 ranking, QString actionText, QString success)
{
    // From here on the task uses these locals and not the menu's members, so the menu object may
    // be gone before it ends.
    const std::vector<DatasetDBPtr> datasets = datasets_;
    const QPointer<browser::DsListNotifier> list = list_;
    const QPointer<QWidget> context = context_;
    client::ApiAction action = [datasets, ranking]() -> QCoro::Task<> {
        co_await browser::DatasetUpdater::updateMultipleDatasets(datasets, ranking);
    };
    auto notify = notifierFor(context);
    const bool ok =
        co_await client::runApiActionOrNotify(QPointer<QObject>(context.data()), action, actionText, notify);
    try {
        // The datasets are refreshed one after the other inside one try: an exception at the
        // second of three leaves the first replaced in the list and the other two entries as they
        // were.
        for (const auto& dataset : datasets) {
            co_await dataset->updateLocalDs(browser::kRankingRereadFloor);
            co_await dataset->updateRemoteDsAndSyncToLocalDb();
            // Tested in each round, as the list can vanish during the waits above.
            if (list) {
                list->replaceDataset(dataset->copyWith());
            }
        }
    } catch (...) {
        core::logger().error(QStringLiteral("Error refreshing datasets after ranking update: "),
                             browser::currentErrorText(), core::StackTrace::capture());
    }
    if (ok) {
        showMenuMessage(context, success);
    }
}

}  // namespace sondrix::ui::browserlist
