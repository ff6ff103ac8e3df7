/*
 * Lets the user pick one dataset in a modal dialog and hands it to a callback. The dialog gets its
 * list widget from the installed factory, or from plainPickList, and both work on the list state
 * the dialog owns. The plain list loads its rows in the background and redraws on the state's
 * changed signal. A click runs pick, which stores the dataset and accepts, and the finished
 * handler then passes the result on.
 */
#include "ui/browser/editor/copy_from_dialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "browser/local_db_manager.h"
#include "browser/local_remote_queries.h"
#include "browser/query_selection.h"
#include "core/app_logger.h"
#include "core/uncaught_errors.h"

namespace sondrix::ui::browser {

using sondrix::browser::DatasetDBPtr;
using sondrix::browser::DsListNotifier;

namespace {

PickListFactory& factorySlot()
{
    static PickListFactory factory;
    return factory;
}

// The selection's first page from both sides, merged into the list state; failures are logged.
QCoro::Task<> loadFirstPage(QPointer<QObject> guard, DsListNotifier* list)
{
    // The two sides are read in separate try blocks, so when one fails the rows of the other are
    // still shown. Without a selected scope the local read is skipped, while the server is asked
    // in either case.
    std::vector<DatasetDBPtr> page;
    try {
        if (sondrix::browser::QuerySelectionNotifier::instance().selectedScopeUuid()) {
            const std::optional<QDateTime> from;
            page = co_await sondrix::browser::LocalDbManager::instance().getDatasetsLocal(from, 1000, 0);
        }
    } catch (...) {
        core::AppLogger::instance().warning(QStringLiteral("Could not read the local datasets: ") +
                                            core::currentExceptionText());
    }
    try {
        const std::optional<QDateTime> from;
        const std::optional<qint64> none;
        auto remote = co_await sondrix::browser::getMeasurementsList(from, none, none);
        page.insert(page.end(), remote.begin(), remote.end());
    } catch (...) {
        core::AppLogger::instance().warning(QStringLiteral("Could not read the server's datasets: ") +
                                            core::currentExceptionText());
    }
    // list is a raw pointer and the view stands guard for it, so whoever owns the list must keep
    // it alive as long as the view.
    if (guard) {
        list->addDatasets(page);
    }
}

QWidget* plainPickList(DsListNotifier& list, PickCallback onPick, QWidget* parent)
{
    auto* view = new QListWidget(parent);
    view->setObjectName(QStringLiteral("pickList"));
    auto refill = [view, &list] {
        view->clear();
        for (const DatasetDBPtr& d : list.datasets()) {
            auto* item = new QListWidgetItem(
                d->name + QStringLiteral("  ·  ") + d->collected.toQDateTime().toLocalTime().toString(Qt::ISODate),
                view);
            // The row carries the uuid and not the dataset, because the list may have changed by
            // the time of the click; a uuid no longer in it picks nothing.
            item->setData(Qt::UserRole, d->uuid);
        }
    };
    QObject::connect(&list, &DsListNotifier::changed, view, refill);
    QObject::connect(view, &QListWidget::itemClicked, view, [&list, onPick](QListWidgetItem* item) {
        const QString uuid = item->data(Qt::UserRole).toString();
        for (const DatasetDBPtr& d : list.datasets()) {
            if (d->uuid == uuid) {
                onPick(d);
                return;
            }
        }
    });
    // Started after the connections, since the view begins empty and gets its rows through the
    // changed signal alone.
    core::detach(loadFirstPage(QPointer<QObject>(view), &list));
    return view;
}

}  // namespace

void setPickListFactory(PickListFactory factory)
{
    factorySlot() = std::move(factory);
}

PickListFactory pickListFactory()
{
    // Setting an empty factory therefore brings the plain list back, for dialogs created from then
    // on.
    return factorySlot() ? factorySlot() : PickListFactory(plainPickList);
}

CopyFromDatasetDialog::CopyFromDatasetDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("copyFromDatasetDialog"));
    setWindowTitle(QStringLiteral("Copy attributes from dataset"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    QWidget* listWidget = pickListFactory()(
        list_, [this](DatasetDBPtr d) { pick(std::move(d)); }, this);
    listWidget->setFixedSize(500, 500);
    layout->addWidget(listWidget);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CopyFromDatasetDialog::pick(DatasetDBPtr dataset)
{
    // Stored before accept, which emits finished synchronously; the handler reads the result
    // there.
    result_ = std::move(dataset);
    accept();
}

CopyFromDatasetDialog* showCopyFromDatasetDialog(QWidget* parent, PickCallback onResult)
{
    auto* dialog = new CopyFromDatasetDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Cancelling or closing the dialog reports null. The dialog deletes itself after closing, so
    // the pointer returned below must not be used past that point.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, onResult](int code) {
        if (onResult) {
            onResult(code == QDialog::Accepted ? dialog->result() : nullptr);
        }
    });
    dialog->open();
    return dialog;
}

}  // namespace sondrix::ui::browser
