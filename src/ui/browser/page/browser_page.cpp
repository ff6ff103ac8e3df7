/*
 * Builds the browser page: a resizable panel with search bar, filter block and dataset list on the
 * left, a drag grip, and the tabs of opened datasets on the right. The filter controls and toggles
 * work on the query selection held by the services, and its ranking signal comes back to redraw
 * the toggles. The constructor must build the filter block before it connects anything, because
 * the four tool buttons are created there. The panel width stays unset until the page is first
 * shown or the grip is first moved. Saving the width and reading a newly created dataset run as
 * detached coroutines that catch and log their own exceptions.
 */
#include "ui/browser/page/browser_page.h"

#include <algorithm>

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include "browser/local_db_manager.h"
#include "browser/query_selection.h"
#include "client/api_client.h"
#include "core/app_logger.h"
#include "core/clock.h"
#include "core/globals.h"
#include "core/settings_manager.h"
#include "core/uncaught_errors.h"
#include "datasets/tab_actions.h"
#include "icons/icon_provider.h"
#include "ui/browser/list/measurement_list.h"
#include "ui/browser/page/attribute_filters.h"
#include "ui/browser/page/date_picker.h"
#include "ui/browser/page/scope_dropdown.h"
#include "ui/browser/page/search_bar.h"
#include "ui/dataset_actions/dataset_editor.h"
#include "ui/opened/multi_tab.h"
#include "ui/widgets/icon_label.h"
#include "ui/widgets/theme_colors.h"
#include "ui/widgets/theme_roles.h"

namespace sondrix::ui::browserpage {

using sondrix::browser::DatasetDB;
using sondrix::browser::QuerySelectionNotifier;

// A saved width is returned as it is, without clamping; the limits apply to it only once the grip
// is dragged. Without one the panel takes 26 % of the window, so a 1000-pixel window gives 260
// before the limits are applied.
double initialPanelWidth(std::optional<double> saved, double windowWidth)
{
    if (saved) {
        return *saved;
    }
    return std::clamp(windowWidth * 0.26, kPanelMinWidth, kPanelFirstMaxWidth);
}

// The upper limit here is kPanelMaxWidth, not the kPanelFirstMaxWidth of the initial width, so
// dragging has its own ceiling.
double draggedPanelWidth(double width, double dx)
{
    return std::clamp(width + dx, kPanelMinWidth, kPanelMaxWidth);
}

namespace {

// The vertical divider between panel and tabs: a 1-pixel grey line in an 11-pixel grip.
class ResizeHandle : public QWidget {
public:
    // Only draws itself and sets the cursor; the dragging is done by BrowserPage::eventFilter,
    // which the page installs on it.
    explicit ResizeHandle(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("panelResizeHandle"));
        setFixedWidth(BrowserPage::kHandleWidth);
        setCursor(Qt::SizeHorCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(roleColor(ColorRole::disabledText));
        // Integer division puts the line in the middle: 11 / 2 = 5 leaves five pixels of grip on
        // either side.
        const int x = width() / 2;
        p.drawLine(x, 0, x, height());
    }
};

QToolButton* toolButton(const QString& name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    return b;
}

// Catches everything because the caller detaches it: nobody awaits the result, so a failed save
// ends as a warning and the panel keeps its new width.
QCoro::Task<> saveWidth(double width)
{
    try {
        co_await core::SettingsManager::setDsListPanelWidth(width);
    } catch (...) {
        core::AppLogger::instance().warning(QStringLiteral("Could not save the panel width: ") +
                                            core::currentExceptionText());
    }
}

}  // namespace

// ---- BrowserPage ----

BrowserPage::BrowserPage(const AppServices& services, ListFactory listFactory, QWidget* parent)
    : QWidget(parent), services_(services), opened_(*services.openedDatasets)
{
    setObjectName(QStringLiteral("browserPage"));
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("browserPanel"));
    // The panel stands on the theme's surface-container colour, which the palette has no role for.
    fillWithThemeColor(panel_, [](const QWidget* w) {
        const core::ColorScheme scheme = themeScheme(w);
        return orFallback(scheme.surfaceContainer, scheme.surface);
    });
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(4, 4, 4, 0);
    searchBar_ = new SearchBarApp(services_, panel_);
    column->addWidget(searchBar_);

    // Creates favourite_, hidden_, create_ and refresh_ as well, so it has to come before the
    // connects and refreshToggles() below.
    column->addWidget(buildFilterBlock());

    auto* divider = new QFrame(panel_);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    // Without a factory a blank widget takes the list's place; scrollListToIndex() copes with that
    // by checking the type.
    listWidget_ = listFactory ? listFactory(list_, panel_) : new QWidget(panel_);
    column->addWidget(listWidget_, 1);

    handle_ = new ResizeHandle(this);
    handle_->installEventFilter(this);
    row->addWidget(panel_);
    row->addWidget(handle_);
    tabs_ = new opened::MultiTab(services_, &list_, {}, true, this);
    // The tabs are the only stretching item in the row, so they absorb whatever width the panel
    // gives up or takes.
    row->addWidget(tabs_, 1);

    connect(favourite_, &QToolButton::clicked, this, &BrowserPage::toggleFavourite);
    connect(hidden_, &QToolButton::clicked, this, &BrowserPage::toggleHidden);
    connect(create_, &QToolButton::clicked, this, &BrowserPage::createEmptyDataset);
    connect(refresh_, &QToolButton::clicked, this, &BrowserPage::refreshDatasetList);
    // Keeps the icons right when the ranking filter is changed from somewhere other than these two
    // buttons.
    connect(&query(), &QuerySelectionNotifier::rankingChanged, this, &BrowserPage::refreshToggles);
    refreshToggles();
}

QWidget* BrowserPage::buildFilterBlock()
{
    auto* block = new QWidget(panel_);
    block->setMaximumWidth(350);
    auto* blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(6, 0, 6, 0);
    auto* scopeRow = new QHBoxLayout();
    auto* layers = new IconLabel(QStringLiteral("layers"), 18, block);
    scopeRow->addWidget(layers);
    scopeRow->addWidget(new QLabel(QStringLiteral("Scope:"), block));
    scope_ = new ScopeDropdown(services_, block, serverScopes(services_));
    scopeRow->addWidget(scope_, 1);
    blockLayout->addLayout(scopeRow);
    datePicker_ = new DatePickerMeasurement(services_, block, serverDays(services_), localDays(services_));
    blockLayout->addWidget(datePicker_);
    filters_ = new AttributesFilterWidget2(services_, block);
    blockLayout->addWidget(filters_);
    blockLayout->addLayout(buildToolRow(block));
    return block;
}

QHBoxLayout* BrowserPage::buildToolRow(QWidget* block)
{
    auto* tools = new QHBoxLayout();
    favourite_ = toolButton(QStringLiteral("favouriteToggle"), block);
    favourite_->setIconSize(QSize(18, 18));
    hidden_ = toolButton(QStringLiteral("hiddenToggle"), block);
    hidden_->setIconSize(QSize(19, 19));
    create_ = toolButton(QStringLiteral("newDataset"), block);
    create_->setIcon(icons::IconProvider::named(QStringLiteral("add")));
    create_->setIconSize(QSize(20, 20));
    create_->setToolTip(QStringLiteral("Create a new dataset"));
    refresh_ = toolButton(QStringLiteral("refreshList"), block);
    refresh_->setIcon(icons::IconProvider::named(QStringLiteral("refresh")));
    refresh_->setIconSize(QSize(19, 19));
    refresh_->setToolTip(QStringLiteral("Refresh dataset list"));
    tools->addWidget(favourite_);
    tools->addWidget(hidden_);
    tools->addStretch();
    tools->addWidget(create_);
    tools->addWidget(refresh_);
    return tools;
}

void BrowserPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs for the first show only: the initial width depends on the window's width, which the
    // constructor can't rely on. Later shows find panelWidth_ set and keep both the width and the
    // focus as they are.
    if (!panelWidth_) {
        panelWidth_ = initialPanelWidth(core::SettingsManager::getDsListPanelWidth(), window()->width());
        applyPanelWidth();
        setFocus();
    }
}

void BrowserPage::applyPanelWidth()
{
    // The fraction is cut off for the widget only; panelWidth_ keeps the full value for the next
    // drag step.
    panel_->setFixedWidth(int(*panelWidth_));
}

void BrowserPage::dragHandleBy(double dx)
{
    // A drag may come before the first show, so the starting width is worked out here too;
    // showEvent() then leaves it alone.
    if (!panelWidth_) {
        panelWidth_ = initialPanelWidth(core::SettingsManager::getDsListPanelWidth(), window()->width());
    }
    panelWidth_ = draggedPanelWidth(*panelWidth_, dx);
    applyPanelWidth();
    // The settings store saves widths after a pause of its own.
    core::detach(saveWidth(*panelWidth_));
}

// Turns mouse events on the grip into drag steps. A press stores the pointer's x, each move passes
// on the distance since the last event, and the release ends the drag. Pressing at 500 and moving
// to 512 and then 509 gives steps of 12 and -3. Global positions are needed because the grip moves
// along with the panel edge, which would distort local ones.
bool BrowserPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == handle_) {
        if (event->type() == QEvent::MouseButtonPress) {
            dragX_ = int(static_cast<QMouseEvent*>(event)->globalPosition().x());
            return true;
        }
        // Moves without a stored press position aren't part of a drag and fall through to the base
        // class.
        if (event->type() == QEvent::MouseMove && dragX_) {
            const int x = int(static_cast<QMouseEvent*>(event)->globalPosition().x());
            dragHandleBy(x - *dragX_);
            dragX_ = x;
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            dragX_.reset();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BrowserPage::changeEvent(QEvent* event)
{
    // The eye carries an explicit colour: after a theme switch it must take the new theme's.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        refreshToggles();
    }
    QWidget::changeEvent(event);
}

void BrowserPage::refreshToggles()
{
    // Both toggles read this one number: above 0 means favourites, below 0 hidden datasets, and 0
    // or no filter neither. With -1 the heart is an outline and the eye has its full colour.
    const qint64 r = query().rankingFilter().value_or(0);
    favourite_->setIcon(
        icons::IconProvider::named(r > 0 ? QStringLiteral("favorite") : QStringLiteral("favorite_border")));
    favourite_->setToolTip(r > 0 ? QStringLiteral("Show all") : QStringLiteral("Show favourite"));
    QColor eye = icons::IconProvider::themeColor();
    if (r >= 0) {
        // 50 of 255 is about a fifth of full opacity, which marks the eye as switched off.
        eye.setAlpha(50);
    }
    hidden_->setIcon(icons::IconProvider::named(QStringLiteral("visibility"), eye));
    hidden_->setToolTip(r < 0 ? QStringLiteral("Hide hidden datasets") : QStringLiteral("Show hidden datasets"));
}

void BrowserPage::toggleFavourite()
{
    auto& q = query();
    const qint64 r = q.rankingFilter().value_or(0);
    // Since the ranking is a single value, switching favourites on from -1 also ends the hidden
    // view.
    q.updateRanking(r > 0 ? 0 : 1);
    refreshToggles();
}

void BrowserPage::toggleHidden()
{
    auto& q = query();
    // Written to the holder itself: 0 stays 0 (sent to the server as 0) instead of becoming no filter.
    q.setRankingFilter(q.rankingFilter() == std::optional<qint64>(-1) ? 0 : -1);
    // The value was written directly, so the list and the icons are brought up to date by explicit
    // calls.
    refreshDatasetList();
    refreshToggles();
}

void BrowserPage::refreshDatasetList()
{
    // Raises the selection's own signal without altering the selection, so its listeners run as
    // they do after a real change.
    emit query().changed();
}

// Fills a new dataset in memory and hands it to the edit dialog; the tab is opened from the
// dialog's callback. A selected scope is required, and without one only a warning is logged.
void BrowserPage::createEmptyDataset()
{
    auto& q = query();
    if (!q.selectedScopeUuid()) {
        core::AppLogger::instance().warning(QStringLiteral("Cannot create a dataset: no scope selected."));
        return;
    }
    auto dataset = std::make_shared<DatasetDB>();
    dataset->uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    dataset->scopeUuid = *q.selectedScopeUuid();
    // The clock is read once, so collected, created and modified all carry the same instant.
    const qint64 now = core::toEpochMicros(core::Clock::system().now());
    dataset->collected = rest::UtcDateTime::fromMicrosSinceEpoch(now, true);
    dataset->created = rest::UtcDateTime::fromMicrosSinceEpoch(now, false);
    dataset->modified = dataset->created;
    dataset->name = QStringLiteral("New Dataset");
    const auto& user = services_.server().signedInUser();
    dataset->creator = user ? (*user)->sub : QStringLiteral("unknown");
    dataset->description = QString();
    dataset->ranking = 0;
    const auto& scope = sondrix::browser::selectedScope();
    if (scope) {
        dataset->scopeName = (*scope)->name;
    }
    // The callback can run after the page is gone, so it holds a guarded pointer and its own copy
    // of the id.
    QPointer<BrowserPage> self(this);
    const QString uuid = dataset->uuid;
    createDialog_ = showEditDsDialog(
        services_, this, dataset,
        [self, uuid] {
            if (self) {
                self->openCreated(uuid);
            }
        },
        &list_, true);
}

// Reads the dataset back from the local database by its id and opens it as a tab; if none is
// found, nothing opens.
void BrowserPage::openCreated(const QString& uuid)
{
    QPointer<BrowserPage> self(this);
    // The lambda captures nothing on purpose: parameters are copied into the coroutine frame,
    // while captures would vanish with the temporary lambda at the first suspension.
    core::detach([](QPointer<BrowserPage> page, AppServices services, QString id) -> QCoro::Task<> {
        std::optional<localdb::DatasetScopeFileAttr> bundle;
        try {
            sondrix::browser::LocalDbManager& mirror = services.mirror();
            bundle = co_await mirror.getDatasetsLocalFromUuid(id, 0);
        } catch (...) {
            core::AppLogger::instance().warning(QStringLiteral("Could not read the new dataset: ") +
                                                core::currentExceptionText());
            co_return;
        }
        // The page may have been destroyed during the await, so it is checked again before opened_
        // is touched.
        if (bundle && page) {
            auto view = DatasetDB::fromLocalDataset(std::move(*bundle));
            page->opened_.addNewDataset(std::make_shared<datasets::OpenedDataset>(view));
        }
    }(self, services_, uuid));
}

// Returns false for other intents, so the caller can tell they weren't handled. The two switching
// intents return true even if the list can't be scrolled.
bool BrowserPage::handleIntent(HomeIntent intent)
{
    if (intent != HomeIntent::SwitchToOlderDatasetIntent && intent != HomeIntent::SwitchToNewerDatasetIntent) {
        return false;
    }
    const int index =
        datasets::switchToNeighbourDataset(opened_, list_, intent == HomeIntent::SwitchToOlderDatasetIntent);
    scrollListToIndex(index);
    return true;
}

void BrowserPage::scrollListToIndex(int index)
{
    auto* list = qobject_cast<browserlist::MeasurementList*>(listWidget_);
    // A negative index, a list of another type or a hidden list leaves the scroll position alone.
    if (index < 0 || !list || !list->isVisible()) {
        return;
    }
    QScrollBar* bar = list->scrollArea()->verticalScrollBar();
    const double h = browserlist::MeasurementList::rowHeight();
    // Leaves two and a half rows visible above the target, relying on equal row heights. With rows
    // of 40 pixels, index 10 scrolls to 300, while index 1 gives -60 and is clamped to the bar's
    // minimum.
    const int target = std::clamp(int((index - 2.5) * h), bar->minimum(), bar->maximum());
    // No start value is set, so the animation begins at the bar's current position. The bar owns
    // it, so it can't outlive its target.
    auto* anim = new QPropertyAnimation(bar, "value", bar);
    anim->setDuration(500);
    anim->setEasingCurve(QEasingCurve::InOutCubic);
    anim->setEndValue(target);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace sondrix::ui::browserpage
