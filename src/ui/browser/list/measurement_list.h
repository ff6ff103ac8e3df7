#pragma once
// The scrolling list of datasets of the browser (and, in pick mode, of the copy-from-dataset dialog): a thin
// view over a DsListController and its DsListNotifier. Rows share one height, so tiles are built only for the
// rows in view (and a few rows around them) and dropped when they scroll out; a tile is kept while its row
// stays in reach and its dataset keeps its object. Building one of the last rows asks for the next page.
// THREADING: main thread only (widgets).
#include <map>
#include <memory>
#include <optional>

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include "browser/ds_list_controller.h"
#include "browser/ds_list_notifier.h"
#include "browser/query_selection.h"
#include "datasets/opened_datasets_notifier.h"
#include "ui/browser/list/measurement_list_tile.h"

class QLabel;
class QVBoxLayout;

namespace sondrix::ui {
class DelayedWidget;
}

namespace sondrix::ui::browserlist {

struct MeasurementListOptions {
    // Null: the list keeps a list state of its own.
    browser::DsListNotifier* list = nullptr;
    // What the tiles save through; its open tabs are where they open datasets (null: nowhere).
    AppServices services;
    // The list starts over on each change of this selection. Unset: the query selection of `services`; null:
    // none.
    std::optional<browser::QuerySelectionNotifier*> selection;
    // Null: the local database, the server and the connectivity watch.
    std::shared_ptr<browser::DsListSources> sources;
    bool pickMode = false;
    DatasetPicked onDatasetPicked;
    int intervalMs = browser::DsListController::defaultIntervalMs;
};

class MeasurementList : public QWidget {
    Q_OBJECT
public:
    static constexpr int scrollToTopMs = 500;

    explicit MeasurementList(MeasurementListOptions options = {}, QWidget* parent = nullptr);

    browser::DsListController* controller() const { return controller_; }
    browser::DsListNotifier* listState() const { return list_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // Rows built beyond the visible ones, above and below.
    static constexpr int buildAheadRows = 3;

    // The tiles built, top to bottom (the rows in view and a few around them).
    std::vector<MeasurementListTile*> tiles() const;
    // The number of rows the list shows (built or not), and the row of the first tile built.
    qsizetype shownCount() const { return qsizetype(shown_.size()); }
    qsizetype firstBuiltRow() const { return firstBuilt_; }
    // The pitch of the rows: the shared tile height.
    static int rowHeight();
    // The centred message shown instead of the list ("" when none) and the footer's text ("" for the
    // progress indicator).
    QString emptyText() const;
    QString footerText() const;
    bool isProgressShown() const;

    void scrollToTop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    // Builds the tiles of the rows in reach, drops the others and places the footer.
    void syncRows();

    MeasurementListOptions options_;
    QPointer<browser::DsListNotifier> list_;
    browser::DsListController* controller_;
    QScrollArea* scroll_;
    QWidget* rows_;
    QLabel* noneFound_;
    DelayedWidget* selectScope_;
    QLabel* footerLabel_;
    QWidget* progress_;
    std::vector<browser::DatasetDBPtr> shown_;
    std::map<const browser::DatasetDB*, QPointer<MeasurementListTile>> tiles_;
    std::vector<MeasurementListTile*> order_;
    qsizetype firstBuilt_ = 0;
};

}  // namespace sondrix::ui::browserlist
