#pragma once
// The right side of the browser page: a bar with the live tab button and the dataset tabs (close, drag to
// reorder, wheel to move, a menu to close several), and below it the panel of the tab shown. Only the
// current tab's panel and the live tab's panel are alive; every tab keeps its panel state in the model, so
// a tab shown again starts from what it showed. Also runs the live check.
// THREADING: main thread only (widgets).
#include <functional>
#include <memory>

#include <QPointer>
#include <QTabBar>
#include <QWidget>

#include "browser/ds_list_notifier.h"
#include "datasets/live_check.h"
#include "datasets/opened_datasets_notifier.h"
#include "ui/home/home_intent.h"
#include "ui/opened/dataset_panel.h"

class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace sondrix::ui::opened {

inline const QString kStartText = QStringLiteral("To get started click on a dataset or run a measurement.");
inline const QString kNoDatasetsText = QStringLiteral("No datasets open");

// The row of dataset tabs: widths from the dataset names, middle click closes, right click asks for the menu.
class DatasetTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit DatasetTabBar(QWidget* parent = nullptr);
    void setMaxTabWidth(int width);
    int maxTabWidth() const { return maxTabWidth_; }
    // While the live tab is shown, the current tab is drawn like the others.
    void setLiveShown(bool shown);
    bool liveShown() const { return liveShown_; }

signals:
    void middleClicked(int index);
    void menuRequested(int index, QPoint globalPos);

protected:
    QSize tabSizeHint(int index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int maxTabWidth_;
    bool liveShown_ = false;
};

class MultiTab : public QWidget, public IntentHandler {
    Q_OBJECT
public:
    // Makes the panel of a tab; empty: an OpenedDatasetsPanel with default options.
    using PanelFactory =
        std::function<QWidget*(browser::DatasetDBPtr dataset, bool isLive, datasets::FocusNode node,
                               datasets::PanelState state, OpenedDatasetsPanel::SaveState save, QWidget* parent)>;

    // `list` may be null (no list to update); `liveCheck` false leaves the live check off (tests).
    MultiTab(datasets::OpenedDatasetsNotifier& opened, browser::DsListNotifier* list, PanelFactory panels = {},
             bool liveCheck = true, QWidget* parent = nullptr);

    DatasetTabBar* tabBar() const { return bar_; }
    QToolButton* liveButton() const { return liveButton_; }
    // The widget the content area shows: a panel or one of the two texts.
    QWidget* shownContent() const;
    QString shownText() const;
    QWidget* currentPanel() const { return currentPanel_; }
    QWidget* livePanel() const { return livePanel_; }
    datasets::LiveCheck* liveCheck() const { return liveCheck_; }
    // The tab menu's entries, for a tab: "Close all tabs", "Close tabs to the right", "Close all other tabs".
    void runMenuAction(int index, const QString& entry);
    void closeCurrentTab();

    bool handleIntent(HomeIntent intent) override;

private:
    void rebuild();
    void syncBar();
    void syncPanels();
    void applyFocus();
    void showMenu(int index, QPoint globalPos);

    datasets::OpenedDatasetsNotifier& opened_;
    QPointer<browser::DsListNotifier> list_;
    PanelFactory panels_;
    QToolButton* liveButton_;
    DatasetTabBar* bar_;
    QStackedWidget* content_;
    QLabel* text_;
    QPointer<QWidget> currentPanel_;
    const datasets::OpenedDataset* currentPanelTab_ = nullptr;
    quint64 currentPanelGeneration_ = 0;
    QPointer<QWidget> livePanel_;
    const datasets::LiveDataset* livePanelOf_ = nullptr;
    std::optional<datasets::FocusNode> pendingFocus_;
    datasets::LiveCheck* liveCheck_ = nullptr;
    bool syncing_ = false;
};

}  // namespace sondrix::ui::opened
