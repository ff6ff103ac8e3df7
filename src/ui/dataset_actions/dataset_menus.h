#pragma once
// The context menus of datasets: one dataset (copy its identifiers, link, details or loading snippet; hide or
// unhide it) and the selected datasets (the same copies for all of them; favour, unfavour, hide, unhide).
// A menu object acts for the view that built it; messages show over that view's window while it exists.
// THREADING: main thread only.
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "browser/dataset_db.h"
#include "browser/ds_list_notifier.h"
#include "ui/widgets/app_services.h"

class QMenu;

namespace sondrix::ui::browserlist {

struct MenuEntry {
    QString label;
    // None: the entry is shown but choosing it does nothing.
    std::optional<QString> value;
};

class DatasetCopyMenu {
public:
    DatasetCopyMenu(browser::DatasetDBPtr dataset, browser::DsListNotifier* list, QWidget* context);

    std::vector<MenuEntry> buildDropdownItems() const;
    // "hide" and "unhide" change the ranking; any other value is copied to the clipboard.
    QCoro::Task<> onItemClicked(QString value);

private:
    QCoro::Task<> applyRanking(qint64 ranking, QString action, QString success);

    browser::DatasetDBPtr dataset_;
    QPointer<browser::DsListNotifier> list_;
    QPointer<QWidget> context_;
};

class DatasetMultiSelectionMenu {
public:
    DatasetMultiSelectionMenu(std::vector<browser::DatasetDBPtr> datasets, browser::DsListNotifier* list,
                              QWidget* context);

    std::vector<MenuEntry> buildDropdownItems() const;
    QCoro::Task<> onItemClicked(QString value);

private:
    QCoro::Task<> applyRanking(qint64 ranking, QString action, QString success);

    std::vector<browser::DatasetDBPtr> datasets_;
    QPointer<browser::DsListNotifier> list_;
    QPointer<QWidget> context_;
};

// The like toggle of a dataset: a ranking of 0 becomes 1, any other (a favourite or a hidden dataset) 0.
// The local row changes first, then the server record (each only where the dataset has that side); when that
// fails, the message shows over `context` and the local ranking is set back. True when it was applied.
QCoro::Task<bool> toggleFavourite(AppServices services, browser::DatasetDBPtr dataset, QPointer<QWidget> context);
// What the heart button of a dataset with that ranking does, as its name for screen readers.
QString favouriteToggleName(qint64 ranking);

// "Copied to Clipboard" and the other short messages of the menus, over the window of `context`.
void showMenuMessage(QWidget* context, const QString& text);
void copyToClipboard(QWidget* context, const QString& text);

// The entries as a menu at `globalPos` (its anchor the 40 × 40 square there); deleted when closed.
QMenu* popupEntries(QWidget* parent, const std::vector<MenuEntry>& entries, QPoint globalPos);

}  // namespace sondrix::ui::browserlist
