/*
 * Keeps the tab strip and the content area in step with the OpenedDatasetsNotifier model, which
 * owns the tabs, their order and the choice of tab. Input on the bar becomes calls on the model;
 * its changed signal leads to rebuild, which syncs the bar, then the panels, then the keyboard
 * focus. While the bar is rewritten, syncing_ is set so that the bar's own signals are not sent
 * back to the model as user input. Panels hand their state to the model through save callbacks
 * that hold weak references.
 */
#include "ui/opened/multi_tab.h"

#include <iostream>

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/delay_timer.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "datasets/tab_actions.h"
#include "icons/icon_provider.h"
#include "ui/opened/dataset_tab_style.h"
#include "ui/widgets/theme_colors.h"
#include "ui/widgets/theme_roles.h"

namespace sondrix::ui::opened {

using datasets::OpenedDataset;

namespace {

// Each text serves as the label of a menu entry and as the data that runMenuAction compares with,
// so both sides must use these constants.
const QString kCloseAll = QStringLiteral("Close all tabs");
const QString kCloseRight = QStringLiteral("Close tabs to the right");
const QString kCloseOthers = QStringLiteral("Close all other tabs");

// The ordinary dataset panel, saving through `services`.
MultiTab::PanelFactory defaultPanels(const AppServices& services, const QPointer<browser::DsListNotifier>& list,
                                     datasets::OpenedDatasetsNotifier& opened)
{
    // The factory outlives this call, so it holds a guarded pointer: once the list is destroyed,
    // later panels are given null. The notifier is held by plain pointer and must outlive the
    // factory.
    QPointer<browser::DsListNotifier> l = list;
    datasets::OpenedDatasetsNotifier* notifier = &opened;
    PanelOptions options;
    options.services = services;
    return [notifier, l, options](browser::DatasetDBPtr dataset, bool isLive, datasets::FocusNode node,
                                  datasets::PanelState state, OpenedDatasetsPanel::SaveState save,
                                  QWidget* host) -> QWidget* {
        return new OpenedDatasetsPanel(std::move(dataset), isLive, node, *notifier, l.data(), std::move(state),
                                       std::move(save), options, host);
    };
}

}  // namespace

// ---- DatasetTabBar ----

DatasetTabBar::DatasetTabBar(QWidget* parent)
    : QTabBar(parent), maxTabWidth_(datasets::maxTabWidthFrom(core::SettingsManager::getMaxTabWidth()))
{
    setObjectName(QStringLiteral("datasetTabs"));
    setMovable(true);
    setTabsClosable(true);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideRight);
    // Tabs keep the width from tabSizeHint instead of being stretched to fill the bar.
    setExpanding(false);
    setDocumentMode(true);
    setDrawBase(false);
    // Titles fade out where they are cut (the tab style), so the bar does not elide them.
    setElideMode(Qt::ElideNone);
    // QWidget::setStyle does not take ownership, so the bar becomes the style's parent and deletes
    // it along with itself.
    auto* style = new DatasetTabStyle();
    style->setParent(this);
    setStyle(style);
    // The signal can come several times during one drag; the flag gathers them so that
    // mouseReleaseEvent reacts once, at the drop.
    connect(this, &QTabBar::tabMoved, this, [this] { movedSincePress_ = true; });
}

bool DatasetTabBar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && reordering_) {
        // Returning true ends the handling here, so QTabBar does not get to show the tip.
        event->ignore();
        return true;
    }
    return QTabBar::event(event);
}

void DatasetTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first so that it has finished the drag before the quiet time begins.
    QTabBar::mouseReleaseEvent(event);
    if (!movedSincePress_) {
        return;
    }
    // A dragged tab was dropped.
    movedSincePress_ = false;
    reordering_ = true;
    // The flag only holds back new tips; one that is already showing has to be hidden here.
    QToolTip::hideText();
    core::DelayTimer::singleShot(kReorderQuietMs, this, [this] {
        reordering_ = false;
        revealCurrentTab();
    });
}

void DatasetTabBar::wheelEvent(QWheelEvent* event)
{
    const int target = datasets::wheelTarget(currentIndex(), event->angleDelta().y(), count());
    if (target != currentIndex()) {
        setCurrentIndex(target);
    }
    // Also done when the wheel does not change the tab, so a current tab that was scrolled out of
    // view comes back.
    revealCurrentTab();
    event->accept();
}

void DatasetTabBar::revealCurrentTab()
{
    const int index = currentIndex();
    // With fewer than two tabs there is no neighbour to pass through, so the detour below needs
    // this check.
    if (index < 0 || count() < 2 || !isVisible()) {
        return;
    }
    // The bar scrolls to a tab when it becomes current: pass through a neighbour and back, unseen.
    const QSignalBlocker quiet(this);
    // The blocker above keeps MultiTab from taking the detour for a choice of tab, and switching
    // updates off keeps the neighbour from being painted.
    setUpdatesEnabled(false);
    // Index 3 goes to 2 and back; index 0 has no left neighbour, so it goes to 1 and back.
    setCurrentIndex(index == 0 ? 1 : index - 1);
    setCurrentIndex(index);
    setUpdatesEnabled(true);
}

void DatasetTabBar::setMaxTabWidth(int width)
{
    maxTabWidth_ = width;
    updateGeometry();
    update();
}

QSize DatasetTabBar::tabSizeHint(int index) const
{
    // The width is worked out from the tooltip because syncBar stores the unchanged dataset name
    // there, while the tab text has passed through tabTitle. The height is at least the 30 pixels
    // of the row: a base height of 24 gives 30, one of 34 stays 34.
    const QSize base = QTabBar::tabSizeHint(index);
    const int width = datasets::tabWidth(tabToolTip(index), maxTabWidth_);
    return {width, std::max(base.height(), 30)};
}

void DatasetTabBar::setLiveShown(bool shown)
{
    if (liveShown_ != shown) {
        liveShown_ = shown;
        update();
    }
}

void DatasetTabBar::paintEvent(QPaintEvent* event)
{
    {
        // The block ends this painter before the base class paints, since a widget can have only
        // one active painter at a time.
        QPainter p(this);
        p.fillRect(rect(), tabUnselectedColor(this));
    }
    // The tabs themselves: the tab style (the shown tab joins the content below it unless the live tab is shown).
    QTabBar::paintEvent(event);
}

void DatasetTabBar::mousePressEvent(QMouseEvent* event)
{
    // Middle and right presses on a tab are not passed on, so they neither select it nor start a
    // drag. Beside the tabs tabAt gives -1, and the press goes to the base class.
    const int index = tabAt(event->position().toPoint());
    if (event->button() == Qt::MiddleButton && index >= 0) {
        emit middleClicked(index);
        return;
    }
    if (event->button() == Qt::RightButton && index >= 0) {
        emit menuRequested(index, event->globalPosition().toPoint());
        return;
    }
    QTabBar::mousePressEvent(event);
}

// ---- MultiTab ----

MultiTab::MultiTab(const AppServices& services, browser::DsListNotifier* list, PanelFactory panels, bool liveCheck,
                   QWidget* parent)
    : QWidget(parent), opened_(*services.openedDatasets), list_(list), panels_(std::move(panels))
{
    setObjectName(QStringLiteral("multiTab"));
    if (!panels_) {
        panels_ = defaultPanels(services, list_, opened_);
    }
    buildLayout();
    connectBar();
    connect(&opened_, &datasets::OpenedDatasetsNotifier::changed, this, &MultiTab::rebuild);
    // The node is only stored, since its panel may not exist yet. The next rebuild makes the panel
    // first and then applyFocus looks the node up.
    connect(&opened_, &datasets::OpenedDatasetsNotifier::focusRequested, this,
            [this](datasets::FocusNode node) { pendingFocus_ = node; });
    connect(&core::maxTabWidthNotifier(), &core::ChangeNotifier::changed, this,
            [this] { bar_->setMaxTabWidth(datasets::maxTabWidthFrom(core::maxTabWidthNotifier().value())); });

    if (liveCheck) {
        // The callback has its own guarded pointer, so a dataset reported when there is no list,
        // or no longer one, is dropped.
        QPointer<browser::DsListNotifier> l = list_;
        liveCheck_ = new datasets::LiveCheck(
            opened_,
            [l](browser::DatasetDBPtr dataset) {
                if (l) {
                    l->updateDataset(std::move(dataset));
                }
            },
            {}, {}, this);
        liveCheck_->start();
    }
    // The bar and the tabs not shown take the unselected colour; the shown tab, the live button while the live
    // tab is shown, and the content area the selected one, so the shown tab joins the content below it.
    fillWithThemeColor(barRow_, [](const QWidget* w) { return tabUnselectedColor(w); });
    fillWithThemeColor(content_, [](const QWidget* w) { return tabSelectedColor(w); });
    // This colour depends on the model and not just on the theme, so a switch to or from the live
    // tab needs the repaint that syncBar asks for.
    fillWithThemeColor(liveButton_, [this](const QWidget* w) {
        return opened_.isLiveTabSelected() ? tabSelectedColor(w) : tabUnselectedColor(w);
    });
    // Tabs opened before this widget existed send no signal to it, so the first sync is made
    // directly.
    rebuild();
}

void MultiTab::buildLayout()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    barRow_ = new QWidget(this);
    barRow_->setObjectName(QStringLiteral("tabBarRow"));
    auto* barRow = new QHBoxLayout();
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(0);
    liveButton_ = new QToolButton(this);
    liveButton_->setObjectName(QStringLiteral("liveTabButton"));
    liveButton_->setAutoRaise(true);
    liveButton_->setCheckable(true);
    liveButton_->setFixedHeight(30);
    liveButton_->setToolTip(QStringLiteral("Live dataset"));
    bar_ = new DatasetTabBar(this);
    barRow->addWidget(liveButton_, 0, Qt::AlignLeft);
    // The bar takes all the remaining width. The button is aligned left so that it stays in place
    // when syncBar hides the bar.
    barRow->addWidget(bar_, 1);
    barRow_->setLayout(barRow);
    barRow_->setFixedHeight(30);
    column->addWidget(barRow_);
    content_ = new QStackedWidget(this);
    content_->setObjectName(QStringLiteral("tabContent"));
    // The label is a permanent page of the stack, so syncPanels can fall back to it whenever there
    // is no panel to show.
    text_ = new QLabel(content_);
    text_->setObjectName(QStringLiteral("tabContentText"));
    text_->setAlignment(Qt::AlignCenter);
    content_->addWidget(text_);
    column->addWidget(content_, 1);
}

void MultiTab::connectBar()
{
    connect(liveButton_, &QToolButton::clicked, this, [this] { opened_.selectLiveTab(); });
    connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
        // The range check also covers the -1 that QTabBar sends when its last tab is removed.
        if (syncing_ || index < 0 || index >= int(opened_.openedDatasets().size())) {
            return;
        }
        const auto tab = opened_.openedDatasets()[size_t(index)];
        if (tab != opened_.currentViewDataset()) {
            std::cout << "Tab Changed to: " << index << std::endl;
            opened_.setCurrentViewDataset(tab);
        }
    });
    connect(bar_, &QTabBar::tabBarClicked, this, [this](int index) {
        // A click on the current tab while the live tab is shown shows the tab again.
        if (index >= 0 && index == opened_.currentIndex() && opened_.isLiveTabSelected()) {
            // The bar's index does not change on such a click, so currentChanged stays silent;
            // without this call the click would have no effect.
            opened_.setCurrentViewDataset(opened_.currentViewDataset());
        }
    });
    connect(bar_, &QTabBar::tabCloseRequested, this, &MultiTab::closeTabAt);
    connect(bar_, &DatasetTabBar::middleClicked, this, &MultiTab::closeTabAt);
    connect(bar_, &DatasetTabBar::menuRequested, this, &MultiTab::showMenu);
    connect(bar_, &QTabBar::tabMoved, this, [this](int from, int to) {
        // The bar has already moved the tab. Once the model has the same order, syncBar finds
        // nothing to rebuild and leaves the dragged tab in place.
        if (!syncing_) {
            opened_.reorderDataset(from, to);
        }
    });
}

QWidget* MultiTab::shownContent() const
{
    return content_->currentWidget();
}

QString MultiTab::shownText() const
{
    // Empty while a panel is shown, although the label still holds its last text.
    return content_->currentWidget() == text_ ? text_->text() : QString();
}

void MultiTab::rebuild()
{
    // The order matters: syncCurrentPanel may set pendingFocus_, and applyFocus needs the panel
    // pointers that syncPanels has just renewed.
    syncBar();
    syncPanels();
    applyFocus();
}

void MultiTab::syncBar()
{
    // Removing, adding and selecting tabs below all emit signals, which the handlers in connectBar
    // must ignore until the bar matches the model again.
    syncing_ = true;
    const auto& tabs = opened_.openedDatasets();
    // The tabs are compared by count and then by focus node in order. A bar with nodes 1, 2, 3
    // against a model with 1, 3 differs in count and is refilled; with equal nodes the tabs stay
    // and only their texts and tips are renewed.
    bool same = bar_->count() == int(tabs.size());
    for (int i = 0; same && i < bar_->count(); ++i) {
        same = bar_->tabData(i).toULongLong() == tabs[size_t(i)]->focusNode();
    }
    if (!same) {
        while (bar_->count() > 0) {
            bar_->removeTab(bar_->count() - 1);
        }
        for (const auto& tab : tabs) {
            const int i = bar_->addTab(QString());
            bar_->setTabData(i, QVariant::fromValue<qulonglong>(tab->focusNode()));
        }
    }
    for (int i = 0; i < int(tabs.size()); ++i) {
        const auto& tab = tabs[size_t(i)];
        bar_->setTabText(i, datasets::tabTitle(tab->name()));
        bar_->setTabToolTip(i, tab->name());
        // tabButton gives null for a tab without a button on its right side.
        if (QWidget* close = bar_->tabButton(i, QTabBar::RightSide)) {
            close->setToolTip(QStringLiteral("Close tab (⌘+W)"));
            // A widget's style does not pass to its children: the close button takes the tabs' style itself.
            if (close->style() != bar_->style()) {
                // Set only when it differs, because this runs on every model change and setting a
                // style makes the widget polish itself again.
                close->setStyle(bar_->style());
            }
        }
    }
    // A negative index means there is no current tab; the bar is then hidden.
    const int current = opened_.currentIndex();
    if (current >= 0) {
        bar_->setCurrentIndex(current);
    }
    bar_->setVisible(current >= 0);
    bar_->setLiveShown(opened_.isLiveTabSelected());
    const auto live = opened_.liveDataset();
    liveButton_->setChecked(opened_.isLiveTabSelected());
    liveButton_->update();
    const QColor green = roleColor(ColorRole::live);
    // The icon is green only while a live dataset is being written; without one, or after writing
    // has ended, it has its plain colour.
    liveButton_->setIcon(live && live->isWriting ? icons::IconProvider::named(QStringLiteral("smart_display"), green)
                                                 : icons::IconProvider::named(QStringLiteral("smart_display")));
    syncing_ = false;
}

void MultiTab::syncPanels()
{
    // Both panels are synced before a page is chosen, because these calls can remove the page on
    // show and they set the pointers tested below.
    syncCurrentPanel();
    syncLivePanel();
    if (opened_.isLiveTabSelected()) {
        if (livePanel_) {
            content_->setCurrentWidget(livePanel_);
        } else {
            text_->setText(kStartText);
            content_->setCurrentWidget(text_);
        }
    } else if (currentPanel_) {
        content_->setCurrentWidget(currentPanel_);
    } else {
        text_->setText(kNoDatasetsText);
        content_->setCurrentWidget(text_);
    }
}

void MultiTab::syncCurrentPanel()
{
    // The current tab's panel: made anew when another tab becomes current or its dataset is replaced.
    const auto current = opened_.currentViewDataset();
    // The address tells one tab from another, and the generation tells old content from new within
    // the same tab. The stored pointer is only compared, not dereferenced.
    if (current && current.get() == currentPanelTab_ && current->contentGeneration() == currentPanelGeneration_) {
        return;
    }
    if (currentPanel_) {
        content_->removeWidget(currentPanel_);
        // Deletion waits for the event loop, so the panel is still alive while this call and its
        // callers finish.
        currentPanel_->deleteLater();
    }
    // The guarded pointer would still refer to the old panel until its deletion, so it is cleared
    // by hand to keep syncPanels and applyFocus from using it.
    currentPanel_.clear();
    currentPanelTab_ = nullptr;
    if (!current) {
        return;
    }
    std::weak_ptr<OpenedDataset> weak = current;
    const quint64 generation = current->contentGeneration();
    // The old panel may still save after its tab was closed or given new content. The weak pointer
    // covers the first case without keeping the tab alive, the generation the second: a panel made
    // at generation 4 cannot overwrite the state belonging to generation 5.
    OpenedDatasetsPanel::SaveState save = [weak, generation](const datasets::PanelState& state) {
        if (auto tab = weak.lock(); tab && tab->contentGeneration() == generation) {
            tab->panelState() = state;
        }
    };
    currentPanel_ =
        panels_(current->dataset(), false, current->focusNode(), current->panelState(), std::move(save), content_);
    content_->addWidget(currentPanel_);
    currentPanelTab_ = current.get();
    currentPanelGeneration_ = generation;
    // A panel starts with the keyboard focus in its tab's scope, so the keys keep working when a panel replaces
    // the one that had it.
    if (!opened_.isLiveTabSelected()) {
        // Skipped while the live tab is shown, because this panel is then a hidden page and must
        // not replace a pending request.
        pendingFocus_ = current->focusNode();
    }
}

void MultiTab::syncLivePanel()
{
    const auto live = opened_.liveDataset();
    // Only the object is compared, so changes within the same live dataset keep the panel. Null
    // equals null, so nothing happens while there is still no live dataset.
    if (live.get() == livePanelOf_) {
        return;
    }
    if (livePanel_) {
        content_->removeWidget(livePanel_);
        livePanel_->deleteLater();
    }
    livePanel_.clear();
    livePanelOf_ = live.get();
    if (!live) {
        return;
    }
    std::weak_ptr<datasets::LiveDataset> weak = live;
    OpenedDatasetsPanel::SaveState save = [weak](const datasets::PanelState& state) {
        if (auto l = weak.lock()) {
            l->panelState() = state;
        }
    };
    livePanel_ = panels_(live->dataset(), true, live->focusNode(), live->panelState(), std::move(save), content_);
    content_->addWidget(livePanel_);
}

void MultiTab::applyFocus()
{
    if (!pendingFocus_) {
        return;
    }
    const auto node = *pendingFocus_;
    // Cleared before the lookup, so a node that matches neither panel is dropped and not tried
    // again at the next rebuild.
    pendingFocus_.reset();
    const auto current = opened_.currentViewDataset();
    const auto live = opened_.liveDataset();
    QWidget* target = nullptr;
    if (current && current->focusNode() == node) {
        target = currentPanel_;
    } else if (live && live->focusNode() == node) {
        target = livePanel_;
    }
    if (target) {
        QPointer<QWidget> t = target;
        // The focus is set from the event loop, after the current change has been completed. By
        // then the panel may be deleted or hidden, hence the guarded pointer and the visibility
        // test.
        QTimer::singleShot(0, this, [t] {
            if (t && t->isVisible()) {
                t->setFocus(Qt::OtherFocusReason);
            }
        });
    }
}

void MultiTab::closeCurrentTab()
{
    closeTabAt(opened_.currentIndex());
}

void MultiTab::closeTabAt(int index)
{
    if (datasets::closeTab(opened_, index) >= 0) {
        revealCurrentTabSoon();
    }
}

void MultiTab::revealCurrentTabSoon()
{
    // Skipped when the strip is gone by then.
    core::DelayTimer::singleShot(kCloseScrollDelayMs, bar_, &DatasetTabBar::revealCurrentTab);
}

void MultiTab::runMenuAction(int index, const QString& entry)
{
    if (entry == kCloseAll) {
        // No scrolling follows here, unlike in the other two cases, as there is no tab left to
        // bring into view.
        opened_.removeAllDatasets();
    } else if (entry == kCloseRight) {
        datasets::closeTabsToTheRight(opened_, index);
        revealCurrentTabSoon();
    } else if (entry == kCloseOthers) {
        datasets::closeOtherTabs(opened_, index);
        revealCurrentTabSoon();
    }
}

void MultiTab::showMenu(int index, QPoint globalPos)
{
    QMenu menu(this);
    for (const QString& entry : {kCloseAll, kCloseRight, kCloseOthers}) {
        menu.addAction(entry)->setData(entry);
    }
    // exec waits in its own event loop and returns null when the menu is dismissed without a
    // choice.
    if (QAction* chosen = menu.exec(globalPos)) {
        runMenuAction(index, chosen->data().toString());
    }
}

bool MultiTab::handleIntent(HomeIntent intent)
{
    if (intent != HomeIntent::CloseTabIntent) {
        return false;
    }
    // The intent counts as handled even when there was no tab to close, so true does not mean that
    // one was closed.
    closeCurrentTab();
    return true;
}

}  // namespace sondrix::ui::opened
