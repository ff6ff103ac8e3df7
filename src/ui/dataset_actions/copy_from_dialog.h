#pragma once
// The dialog that picks the dataset whose fields the editor copies: the dataset list of the current query
// selection in pick mode, fed by a list state of its own so the browser panel's list, selection and scroll
// position stay as they are.
// THREADING: main thread only (widgets).
#include <functional>

#include <QDialog>

#include "browser/dataset_db.h"
#include "browser/ds_list_notifier.h"

namespace sondrix::ui::browserpage {

using PickCallback = std::function<void(sondrix::browser::DatasetDBPtr)>;
// Builds the pick-mode list over `list`; a click on a dataset calls `onPick` with it.
using PickListFactory =
    std::function<QWidget*(sondrix::browser::DsListNotifier& list, PickCallback onPick, QWidget* parent)>;

// The list the dialog shows: the application sets the dataset list in pick mode (the list sits above this
// dialog); without one set, an empty view.
void setPickListFactory(PickListFactory factory);
PickListFactory pickListFactory();

class CopyFromDatasetDialog : public QDialog {
    Q_OBJECT
public:
    explicit CopyFromDatasetDialog(QWidget* parent);

    sondrix::browser::DatasetDBPtr result() const { return result_; }
    sondrix::browser::DsListNotifier& listState() { return list_; }
    // Closes the dialog with the dataset as its result.
    void pick(sondrix::browser::DatasetDBPtr dataset);

private:
    sondrix::browser::DsListNotifier list_;
    sondrix::browser::DatasetDBPtr result_;
};

// Opens the dialog over `parent`; `onResult` gets the chosen dataset, or null when the dialog was left
// otherwise. Returns the dialog (it deletes itself once closed).
CopyFromDatasetDialog* showCopyFromDatasetDialog(QWidget* parent, PickCallback onResult);

}  // namespace sondrix::ui::browserpage
