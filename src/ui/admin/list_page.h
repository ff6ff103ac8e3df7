#pragma once
// What every administration list page does with its frame (page_parts.h) and its list (admin_list.h): the
// refresh button and every saved dialog reload the list, the add button opens the page's dialog without an
// item, the search field filters, and each change of the list is shown.
// THREADING: main thread only (widgets).
#include <functional>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QStringList>

#include "core/uncaught_errors.h"
#include "ui/admin/admin_list.h"
#include "ui/admin/admin_widgets.h"
#include "ui/admin/page_parts.h"

namespace sondrix::ui::admin {

// Calls `method` on `page` while the page is alive; a dialog that outlives its page calls it safely.
template <class Page>
std::function<void()> whileAlive(Page* page, void (Page::*method)())
{
    return [p = QPointer<Page>(page), method] {
        if (p) {
            (p.data()->*method)();
        }
    };
}

template <class T>
struct ListPageRows {
    std::function<QStringList(const T&)> cells;
    // Opens the page's dialog for an item (none: a new one).
    std::function<void(std::optional<T>)> open;
};

// Busy while the newest load waits, `failedText` when it failed, else one row per shown item that opens the
// item's dialog when clicked.
template <class T>
void showAdminList(QObject* context, LoadView* view, const AdminList<T>& list, const QString& failedText,
                   const std::vector<int>& widths, const ListPageRows<T>& rows)
{
    if (list.state() == LoadState::loading) {
        view->showBusy();
        return;
    }
    if (list.state() == LoadState::failed) {
        view->showError(failedText);
        return;
    }
    QList<QWidget*> shown;
    for (const T& item : list.shown()) {
        auto* row = new TableRow(rows.cells(item), widths, false);
        QObject::connect(row, &TableRow::clicked, context, [open = rows.open, item] { open(item); });
        shown << row;
    }
    view->showRows(shown);
}

// Connects the frame's buttons and search field to `list` (reloaded by `reload`, shown by `show`) and starts the
// first load. The add button opens `open` without an item.
template <class T>
void connectListPage(QWidget* page, const ListPageParts& parts, AdminList<T>& list, const std::function<void()>& reload,
                     const std::function<void(std::optional<T>)>& open, const std::function<void()>& show)
{
    QObject::connect(parts.refresh, &QAbstractButton::clicked, page, [reload] { reload(); });
    QObject::connect(parts.add, &QAbstractButton::clicked, page, [open] { open(std::nullopt); });
    if (parts.search != nullptr) {
        AdminList<T>* filtered = &list;
        QObject::connect(parts.search, &QLineEdit::textChanged, page,
                         [filtered](const QString& text) { filtered->setSearch(text); });
    }
    QObject::connect(list.signalSource(), &ListSignals::changed, page, [show] { show(); });
    reload();
}

}  // namespace sondrix::ui::admin
