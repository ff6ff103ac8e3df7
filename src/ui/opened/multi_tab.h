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
#include "ui/opened/dataset_panel.h"
#include "ui/widgets/home_intent.h"

class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace sondrix::ui::opened {

inline const QString kStartText = QStringLiteral("To get started click on a dataset or run a measurement.");
inline const QString kNoDatasetsText = QStringLiteral("No datasets open");

// The row of dataset tabs: widths from the dataset names, middle click closes, right click asks for the menu,
// the wheel steps to the next or previous tab. From the drop of a dragged tab until 100 ms later the tabs show
// no tooltips; then the bar scrolls to the current tab.
class DatasetTabBar : public QTabBar {
    Q_OBJECT
public:
    static constexpr int kReorderQuietMs = 100;

    explicit DatasetTabBar(QWidget* parent = nullptr);
    void setMaxTabWidth(int width);
    int maxTabWidth() const { return maxTabWidth_; }
    // While the live tab is shown, the current tab is drawn like the others.
    void setLiveShown(bool shown);
    bool liveShown() const { return liveShown_; }
    bool isReordering() const { return reordering_; }
    // Scrolls the row so that the current tab is in view; nothing when the row is not laid out or fits.
    void revealCurrentTab();

signals:
    void middleClicked(int index);
    void menuRequested(int index, QPoint globalPos);

protected:
    bool event(QEvent* event) override;
    QSize tabSizeHint(int index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int maxTabWidth_;
    bool liveShown_ = false;
    bool movedSincePress_ = false;
    bool reordering_ = false;
};

class MultiTab : public QWidget, public IntentHandler {
    Q_OBJECT
public:
    static constexpr int kCloseScrollDelayMs = 50;

    // Makes the panel of a tab; empty: an OpenedDatasetsPanel with default options.
    using PanelFactory =
        std::function<QWidget*(browser::DatasetDBPtr dataset, bool isLive, datasets::FocusNode node,
                               datasets::PanelState state, OpenedDatasetsPanel::SaveState save, QWidget* parent)>;

    // The tabs are the open tabs of `services` (which must be set); `list` may be null (no list to update);
    // `liveCheck` false leaves the live check off (tests).
    MultiTab(const AppServices& services, browser::DsListNotifier* list, PanelFactory panels = {},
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
    // The current tab's panel, made anew when another tab becomes current or its dataset is replaced.
    void syncCurrentPanel();
    void syncLivePanel();
    void buildLayout();
    void connectBar();
    void applyFocus();
    void showMenu(int index, QPoint globalPos);
    void closeTabAt(int index);
    // The bar scrolls to the current tab 50 ms after tabs were closed.
    void revealCurrentTabSoon();
    datasets::OpenedDatasetsNotifier& opened_;
    QPointer<browser::DsListNotifier> list_;
    PanelFactory panels_;
    QToolButton* liveButton_;
    QWidget* barRow_;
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
