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

// Rows this far below the visible area count as built, as a list that builds a little ahead would.
constexpr int kBuildAhead = 250;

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
    auto sources = options_.sources ? options_.sources : browser::defaultDsListSources();
    controller_ = new browser::DsListController(list_, std::move(sources), options_.pickMode, options_.selection,
                                                options_.intervalMs, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("measurementListScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    // Each tile draws the thin divider below it.
    rowsLayout_->setSpacing(0);
    scroll_->setWidget(rows_);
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

    footerLabel_ = centredText(QStringLiteral("No more data to load"), QStringLiteral("listFooterText"), rows_);
    footerLabel_->setWordWrap(false);
    footerLabel_->setMinimumHeight(40);
    auto* bar = new QProgressBar(rows_);
    bar->setObjectName(QStringLiteral("listProgress"));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(120);
    progress_ = bar;

    connect(list_, &browser::DsListNotifier::changed, this, &MeasurementList::rebuild);
    connect(controller_, &browser::DsListController::stateChanged, this, &MeasurementList::rebuild);
    connect(controller_, &browser::DsListController::resetStarted, this, &MeasurementList::scrollToTop);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &MeasurementList::checkLoadMore);
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &MeasurementList::checkLoadMore);
    rebuild();
    controller_->start();
}

std::vector<MeasurementListTile*> MeasurementList::tiles() const
{
    return order_;
}

QString MeasurementList::emptyText() const
{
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
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(scrollToTopMs);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setEndValue(0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void MeasurementList::rebuild()
{
    if (!list_) {
        return;
    }
    const bool empty = list_->datasets().empty();
    const bool exhausted = controller_->bothExhausted();
    noneFound_->setVisible(empty && exhausted);
    const bool askForScope = empty && !exhausted && !controller_->hasScope();
    if (askForScope && !selectScope_->isVisibleTo(this)) {
        selectScope_->restart();
    }
    selectScope_->setVisible(askForScope);
    scroll_->setVisible(!empty);

    const auto shown = controller_->datasetsToDisplay();
    std::map<const browser::DatasetDB*, QPointer<MeasurementListTile>> kept;
    std::vector<MeasurementListTile*> order;
    order.reserve(shown.size());
    for (const auto& d : shown) {
        auto it = tiles_.find(d.get());
        MeasurementListTile* tile = nullptr;
        if (it != tiles_.end() && it->second) {
            tile = it->second;
            tiles_.erase(it);
        } else {
            tile =
                new MeasurementListTile(d, list_, options_.opened, options_.pickMode, options_.onDatasetPicked, rows_);
        }
        kept.emplace(d.get(), tile);
        order.push_back(tile);
    }
    for (auto& [key, tile] : tiles_) {
        if (tile) {
            tile->hide();
            tile->deleteLater();
        }
    }
    tiles_ = std::move(kept);
    order_ = std::move(order);

    while (rowsLayout_->count() > 0) {
        delete rowsLayout_->takeAt(0);
    }
    for (auto* tile : order_) {
        rowsLayout_->addWidget(tile);
        tile->show();
    }
    footerLabel_->setVisible(exhausted);
    progress_->setVisible(!exhausted);
    rowsLayout_->addWidget(exhausted ? footerLabel_ : progress_, 0, Qt::AlignHCenter);
    rowsLayout_->addStretch(1);
    QTimer::singleShot(0, this, &MeasurementList::checkLoadMore);
}

void MeasurementList::checkLoadMore()
{
    if (!isVisible() || !scroll_->isVisible() || order_.empty()) {
        return;
    }
    // Every row has the one tile height, so the rows in reach follow from the scroll position alone (also
    // before the layout has placed rows just added).
    const int rowHeight = int(core::datasetTileHeightNotifier().value());
    const int bottom = scroll_->verticalScrollBar()->value() + scroll_->viewport()->height() + kBuildAhead;
    const qsizetype last = std::min<qsizetype>(qsizetype(order_.size()) - 1, bottom / std::max(rowHeight, 1));
    controller_->rowShown(last, qsizetype(order_.size()));
}

}  // namespace sondrix::ui::browserlist
