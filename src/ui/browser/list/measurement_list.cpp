/*
 * Shows a long dataset list with tiles built just for the rows near the viewport. A change in the
 * list, the controller's state or the tile height runs rebuild, which picks the message to show,
 * takes a new snapshot of the rows and sizes the canvas. It ends in syncRows, which scrolling and
 * resizing call directly because they leave the rows as they are. syncRows reuses tiles by dataset
 * object and reports the last built row to the controller, which decides on loading more.
 */
#include "ui/browser/list/measurement_list.h"

#include <QEasingCurve>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include "core/globals.h"
#include "ui/widgets/delayed_widget.h"

namespace sondrix::ui::browserlist {

namespace {

constexpr int kFooterHeight = 40;

QLabel* centredText(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

MeasurementList::MeasurementList(MeasurementListOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options))
{
    setObjectName(QStringLiteral("measurementList"));
    list_ = options_.list ? options_.list : new browser::DsListNotifier(this);
    auto sources = options_.sources ? options_.sources : browser::defaultDsListSources(options_.services.repository);
    // An option that is set but holds null stays null, so a caller can ask for no selection
    // instead of the services' one.
    browser::QuerySelectionNotifier* selection = options_.selection.value_or(options_.services.querySelection);
    controller_ = new browser::DsListController(list_, std::move(sources), options_.pickMode, selection,
                                                options_.intervalMs, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("measurementListScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows' canvas: as high as all rows and the footer; tiles are placed on it by row, each drawing the
    // thin divider below it.
    rows_ = new QWidget;
    rows_->setObjectName(QStringLiteral("measurementListRows"));
    scroll_->setWidget(rows_);
    scroll_->viewport()->installEventFilter(this);
    rows_->installEventFilter(this);
    layout->addWidget(scroll_);

    noneFound_ = centredText(QStringLiteral("No datasets were found. \nTry to change your selection."),
                             QStringLiteral("noDatasetsText"), this);
    layout->addWidget(noneFound_);
    auto* scopeHint = centredText(QStringLiteral("Please select a scope.\nIf no scopes is available ask a \"scope "
                                                 "admin\" to grant you the necessary permissions."),
                                  QStringLiteral("selectScopeText"), nullptr);
    scopeHint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    selectScope_ = new DelayedWidget(scopeHint, 2000, this);
    layout->addWidget(selectScope_, 1);

    // The footer and the progress bar are children of the canvas, so they scroll with the rows;
    // syncRows places them below the last one.
    footerLabel_ = centredText(QStringLiteral("No more data to load"), QStringLiteral("listFooterText"), rows_);
    footerLabel_->setWordWrap(false);
    footerLabel_->setMinimumHeight(kFooterHeight);
    auto* bar = new QProgressBar(rows_);
    bar->setObjectName(QStringLiteral("listProgress"));
    // An empty range makes Qt draw a busy indicator instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(120);
    progress_ = bar;

    connect(list_, &browser::DsListNotifier::changed, this, &MeasurementList::rebuild);
    connect(controller_, &browser::DsListController::stateChanged, this, &MeasurementList::rebuild);
    connect(controller_, &browser::DsListController::resetStarted, this, &MeasurementList::scrollToTop);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &MeasurementList::syncRows);
    connect(&core::datasetTileHeightNotifier(), &core::ChangeNotifier::changed, this, &MeasurementList::rebuild);
    // Sets the first visibility before loading begins. The signals are connected by now, so
    // changes made by start are not missed.
    rebuild();
    controller_->start();
}

std::vector<MeasurementListTile*> MeasurementList::tiles() const
{
    return order_;
}

QString MeasurementList::emptyText() const
{
    // isVisibleTo ignores whether the window itself is on screen, so the answer also holds for a
    // list not yet shown.
    if (noneFound_->isVisibleTo(this)) {
        return noneFound_->text();
    }
    if (selectScope_->isVisibleTo(this) && selectScope_->isChildShown()) {
        return static_cast<QLabel*>(selectScope_->child())->text();
    }
    return {};
}

QString MeasurementList::footerText() const
{
    return footerLabel_->isVisibleTo(rows_) ? footerLabel_->text() : QString();
}

bool MeasurementList::isProgressShown() const
{
    return scroll_->isVisibleTo(this) && progress_->isVisibleTo(rows_);
}

void MeasurementList::scrollToTop()
{
    QScrollBar* bar = scroll_->verticalScrollBar();
    if (bar->value() == 0) {
        return;
    }
    // No start value is set, so the animation begins at the current position. Its steps move the
    // scroll bar, which keeps the tiles in step through syncRows.
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(scrollToTopMs);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setEndValue(0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

int MeasurementList::rowHeight()
{
    // syncRows divides by this height, so it must not be zero.
    return std::max(1, int(core::datasetTileHeightNotifier().value()));
}

bool MeasurementList::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport's height decides the rows in view, the canvas's width the tiles' width.
    const bool resized = event->type() == QEvent::Resize || event->type() == QEvent::Show;
    if (resized && (watched == scroll_->viewport() || watched == rows_)) {
        syncRows();
    }
    return QWidget::eventFilter(watched, event);
}

void MeasurementList::rebuild()
{
    if (!list_) {
        return;
    }
    // An empty list has three looks: the "none found" text when both sides are exhausted, the
    // scope hint when they are not and no scope is selected, and otherwise nothing, since the
    // progress bar is hidden with the scroll area.
    const bool empty = list_->datasets().empty();
    const bool exhausted = controller_->bothExhausted();
    noneFound_->setVisible(empty && exhausted);
    const bool askForScope = empty && !exhausted && !controller_->hasScope();
    // The delay restarts just when the hint is about to appear. Restarting it on each change could
    // put the hint off again and again.
    if (askForScope && !selectScope_->isVisibleTo(this)) {
        selectScope_->restart();
    }
    selectScope_->setVisible(askForScope);
    scroll_->setVisible(!empty);

    // Replaced before the height is set, because the resize or a corrected scroll position can run
    // syncRows at once. With 3 rows of 60 the canvas is 3 * 60 + 40 = 220 high.
    shown_ = controller_->datasetsToDisplay();
    rows_->setFixedHeight(int(shown_.size()) * rowHeight() + kFooterHeight);
    footerLabel_->setVisible(exhausted);
    progress_->setVisible(!exhausted);
    syncRows();
}

void MeasurementList::syncRows()
{
    const int h = rowHeight();
    const auto n = qsizetype(shown_.size());
    const int top = scroll_->verticalScrollBar()->value();
    // With rows of 100, a viewport of 350 and a scroll position of 1000, bottom is 1350 and rows
    // 10 to 13 are in view, widened by buildAheadRows on both sides and cut to the rows there are.
    // An empty list gives first 0 and last -1, so the loop does not run.
    const int bottom = top + std::max(scroll_->viewport()->height(), h);
    const qsizetype first = std::clamp<qsizetype>(top / h - buildAheadRows, 0, n);
    const qsizetype last = std::min<qsizetype>(n - 1, bottom / h + buildAheadRows);
    const int width = rows_->width();

    std::map<const browser::DatasetDB*, QPointer<MeasurementListTile>> kept;
    std::vector<MeasurementListTile*> order;
    order.reserve(std::size_t(std::max<qsizetype>(0, last - first + 1)));
    for (qsizetype i = first; i <= last; ++i) {
        const auto& d = shown_[std::size_t(i)];
        MeasurementListTile* tile = nullptr;
        // A reused tile is taken out of tiles_, so what remains there after the loop is what has
        // to go.
        if (auto it = tiles_.find(d.get()); it != tiles_.end() && it->second) {
            tile = it->second;
            tiles_.erase(it);
        } else {
            tile = new MeasurementListTile(options_.services, d, list_, options_.pickMode, options_.onDatasetPicked,
                                           rows_);
        }
        // Set for reused tiles too, since their row, the width or the row height may have changed.
        tile->setGeometry(0, int(i) * h, width, h);
        tile->show();
        kept.emplace(d.get(), tile);
        order.push_back(tile);
    }
    // Rows out of reach and datasets that got a new object lose their tiles.
    for (auto& [key, tile] : tiles_) {
        if (tile) {
            // Hidden at once because the deletion is deferred, and the old tile would otherwise
            // still be drawn over the canvas.
            tile->hide();
            tile->deleteLater();
        }
    }
    tiles_ = std::move(kept);
    order_ = std::move(order);
    firstBuilt_ = first;

    if (controller_->bothExhausted()) {
        footerLabel_->setGeometry(0, int(n) * h, width, kFooterHeight);
    } else {
        // Centred in the footer strip: with a width of 300, 3 rows of 100 and a bar 120 by 20, it
        // lands at x 90 and y 310.
        const int barWidth = std::min(width, progress_->maximumWidth());
        const int barHeight = std::min(kFooterHeight, progress_->sizeHint().height());
        progress_->setGeometry((width - barWidth) / 2, int(n) * h + (kFooterHeight - barHeight) / 2, barWidth,
                               barHeight);
    }

    // The load-more check runs as rows are built, and only for a list on screen.
    if (last >= 0 && isVisible() && scroll_->isVisible()) {
        controller_->rowShown(last, n);
    }
}

}  // namespace sondrix::ui::browserlist
