#pragma once
// The dataset browser page: the left panel (search, scope, collection day, attribute filters, the tool row
// and the dataset list) beside the view of the opened dataset, with a handle between them that resizes the
// panel. The page owns the list state the list is built over, the ranking toggles and the creation of a new
// dataset. The list itself comes from the caller's factory, so the page does not depend on how it is drawn.
// THREADING: main thread only (widgets).
#include <functional>
#include <optional>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "browser/ds_list_notifier.h"
#include "datasets/opened_datasets_notifier.h"
#include "ui/dataset_actions/dataset_editor.h"
#include "ui/widgets/app_services.h"
#include "ui/widgets/home_intent.h"

class QHBoxLayout;
class QLabel;
class QPropertyAnimation;
class QToolButton;

namespace sondrix::ui::browserpage {

class AttributesFilterWidget2;
class DatePickerMeasurement;
class ScopeDropdown;
class SearchBarApp;

inline constexpr double kPanelMinWidth = 220;
inline constexpr double kPanelFirstMaxWidth = 330;
inline constexpr double kPanelMaxWidth = 1000;

// The saved width, else 26 % of the window clamped to 220 .. 330.
double initialPanelWidth(std::optional<double> saved, double windowWidth);
// The width after dragging the handle by dx, clamped to 220 .. 1000.
double draggedPanelWidth(double width, double dx);

class BrowserPage : public QWidget, public IntentHandler {
    Q_OBJECT
public:
    // Builds the dataset list over the page's list state.
    using ListFactory = std::function<QWidget*(sondrix::browser::DsListNotifier& list, QWidget* parent)>;
    static constexpr int kHandleWidth = 11;

    // Datasets open in the open tabs of `services` (which must be set).
    BrowserPage(const AppServices& services, ListFactory listFactory, QWidget* parent = nullptr);

    sondrix::browser::DsListNotifier& listState() { return list_; }
    std::optional<double> panelWidth() const { return panelWidth_; }
    QWidget* panel() const { return panel_; }
    QWidget* handle() const { return handle_; }
    QWidget* listWidget() const { return listWidget_; }
    SearchBarApp* searchBar() const { return searchBar_; }
    ScopeDropdown* scopeDropdown() const { return scope_; }
    DatePickerMeasurement* datePicker() const { return datePicker_; }
    AttributesFilterWidget2* attributeFilters() const { return filters_; }
    QToolButton* favouriteToggle() const { return favourite_; }
    QToolButton* hiddenToggle() const { return hidden_; }
    QToolButton* newDatasetButton() const { return create_; }
    QToolButton* refreshButton() const { return refresh_; }
    // The editor opened by the last create, while it is open.
    DatasetEditorDialog* createDialog() const { return createDialog_; }

    void dragHandleBy(double dx);
    void toggleFavourite();
    void toggleHidden();
    // Every listener of the query selection hears of it; the selection stays.
    void refreshDatasetList();
    void createEmptyDataset();
    // The tabs and panels beside the list.
    QWidget* tabs() const { return tabs_; }
    // Arrow up and down move the current tab through the list; the list follows.
    bool handleIntent(HomeIntent intent) override;
    void scrollListToIndex(int index);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void changeEvent(QEvent* event) override;

private:
    // The scope, day and attribute filters over the tool row, made in the panel.
    QWidget* buildFilterBlock();
    QHBoxLayout* buildToolRow(QWidget* block);
    void refreshToggles();
    void applyPanelWidth();
    void openCreated(const QString& uuid);
    sondrix::browser::QuerySelectionNotifier& query() const { return *services_.querySelection; }

    AppServices services_;
    sondrix::browser::DsListNotifier list_;
    datasets::OpenedDatasetsNotifier& opened_;
    std::optional<double> panelWidth_;
    QWidget* panel_ = nullptr;
    QWidget* handle_ = nullptr;
    QWidget* listWidget_ = nullptr;
    SearchBarApp* searchBar_ = nullptr;
    ScopeDropdown* scope_ = nullptr;
    DatePickerMeasurement* datePicker_ = nullptr;
    AttributesFilterWidget2* filters_ = nullptr;
    QToolButton* favourite_ = nullptr;
    QToolButton* hidden_ = nullptr;
    QToolButton* create_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QWidget* tabs_ = nullptr;
    QPointer<DatasetEditorDialog> createDialog_;
    std::optional<int> dragX_;
};

}  // namespace sondrix::ui::browserpage
