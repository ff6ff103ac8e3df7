/*
 * Runs a search field with a floating list that exists only while open. Focus entering the field
 * builds the panel as a child of the window; typing or new options refill it through rebuildList,
 * which also sizes and places it. While it is open, event filters on the field and its ancestors
 * keep it below the field, and one on the application notices presses elsewhere. Such a press
 * starts a delay, after which the list closes and the close callback runs. Derived classes supply
 * the filtering, the look of the rows and the response to a choice.
 */
#include "ui/widgets/searchable_dropdown_base.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/widgets/floating_panel.h"

namespace sondrix::ui {

namespace {

constexpr int kPanelElevation = 4;
constexpr int kPanelRadius = 4;
constexpr int kGapAboveList = 5;

QIcon arrowIcon(const QPalette& palette)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.color(QPalette::Text));
    const QPointF tri[3] = {{4, 6}, {12, 6}, {8, 11}};
    p.drawPolygon(tri, 3);
    return QIcon(pm);
}

void updateHintFont(QLineEdit* field)
{
    // The hint is shown in italics; typed text is not.
    QFont f = field->font();
    f.setItalic(field->text().isEmpty());
    field->setFont(f);
}

}  // namespace

SearchableDropdownBase::SearchableDropdownBase(QStringList options, double maxListHeight, const QString& hintText,
                                               std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      maxListHeight_(maxListHeight),
      onClose_(std::move(onClose)),
      field_(new QLineEdit(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field_);
    // Focus given to the control lands in the field, whose FocusIn event is what opens the list.
    setFocusProxy(field_);

    field_->setObjectName(QStringLiteral("searchField"));
    field_->setPlaceholderText(hintText);
    updateHintFont(field_);
    QAction* arrow = field_->addAction(arrowIcon(palette()), QLineEdit::TrailingPosition);
    connect(arrow, &QAction::triggered, this, [this] { field_->setFocus(Qt::MouseFocusReason); });
    connect(field_, &QLineEdit::textChanged, this, [this] { updateHintFont(field_); });
    // Only typing changes the search text; a value put into the field by the control does not.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        searchText_ = text;
        rebuildList();
    });
    field_->installEventFilter(this);

    outsideTimer_.setSingleShot(true);
    outsideTimer_.setInterval(kOutsideClickDelayMs);
    connect(&outsideTimer_, &core::DelayTimer::timeout, this, &SearchableDropdownBase::onOutsideDelayElapsed);
}

SearchableDropdownBase::~SearchableDropdownBase()
{
    outsideTimer_.stop();
    if (appFilterInstalled_) {
        qApp->removeEventFilter(this);
    }
    // The panel belongs to the window, so it would outlive this control if it were not deleted
    // here.
    if (panel_) {
        // Deferred: this may run inside an event handler of one of the panel's rows.
        panel_->hide();
        panel_->deleteLater();
    }
}

void SearchableDropdownBase::setOptions(const QStringList& options)
{
    if (options == options_) {
        return;
    }
    options_ = options;
    rebuildList();
}

void SearchableDropdownBase::onFirstShown()
{
    field_->setFocus(Qt::OtherFocusReason);
}

void SearchableDropdownBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        // Waits until the show has finished and control is back in the event loop. With this as
        // context, the call is dropped if the control is deleted first.
        QTimer::singleShot(0, this, [this] { onFirstShown(); });
    }
}

DropdownListView* SearchableDropdownBase::listView() const
{
    // isHidden reports only the view's own state, so the rows still count while the whole panel is
    // hidden because the field is out of sight.
    return view_ && !view_->isHidden() ? view_.data() : nullptr;
}

void SearchableDropdownBase::addFooter(QVBoxLayout*) {}

void SearchableDropdownBase::updateFooter(bool) {}

void SearchableDropdownBase::showOverlay()
{
    if (panel_) {
        return;
    }
    panel_ = new FloatingPanel(kPanelElevation, kPanelRadius, window());
    panel_->setObjectName(QStringLiteral("dropdownList"));
    panel_->setFocusPolicy(Qt::NoFocus);
    auto* panelLayout = new QVBoxLayout(panel_);
    panelLayout->setSpacing(0);
    panelLayout->setContentsMargins(0, 0, 0, 0);

    emptyNote_ = new QLabel(QStringLiteral("No values available"), panel_);
    emptyNote_->setObjectName(QStringLiteral("noValuesNote"));
    emptyNote_->setAlignment(Qt::AlignCenter);
    emptyNote_->setFixedHeight(50);
    emptyNote_->setForegroundRole(QPalette::PlaceholderText);
    QFont noteFont = emptyNote_->font();
    noteFont.setPixelSize(kTextPixelSize);
    emptyNote_->setFont(noteFont);
    panelLayout->addWidget(emptyNote_);

    gap_ = new QWidget(panel_);
    gap_->setFixedHeight(kGapAboveList);
    panelLayout->addWidget(gap_);

    view_ = new DropdownListView(panel_);
    QFont rowFont = view_->font();
    rowFont.setPixelSize(kTextPixelSize);
    view_->listModel()->setFont(rowFont);
    connect(view_, &DropdownListView::valueActivated, this, &SearchableDropdownBase::onItemActivated);
    panelLayout->addWidget(view_, 1);

    // Must precede the loop below, so that the footer's widgets lose their focus policy too, and
    // rebuildList, which refreshes the footer through updateFooter.
    addFooter(panelLayout);
    // Clicks in the list must leave the focus in the field.
    const auto children = panel_->findChildren<QWidget*>();
    for (QWidget* w : children) {
        w->setFocusPolicy(Qt::NoFocus);
    }

    // Installed only while the list is open, as it sees the events of every widget in the
    // application.
    qApp->installEventFilter(this);
    appFilterInstalled_ = true;
    watchAncestors(true);
    rebuildList();
}

void SearchableDropdownBase::hideOverlay()
{
    outsideTimer_.stop();
    if (appFilterInstalled_) {
        qApp->removeEventFilter(this);
        appFilterInstalled_ = false;
    }
    watchAncestors(false);
    if (panel_) {
        // Deferred: this may run inside a click handler of the list itself.
        panel_->hide();
        panel_->deleteLater();
        // Cleared now rather than on deletion, so the list counts as closed and the next focus can
        // build a fresh panel.
        panel_ = nullptr;
    }
    // Without this the field would keep the focus, and clicking it again would bring no FocusIn to
    // reopen the list.
    field_->clearFocus();
}

void SearchableDropdownBase::rebuildList()
{
    if (!panel_) {
        return;
    }
    const QStringList visible = filteredOptions();
    const bool any = !visible.isEmpty();
    // Read before the rows are replaced and put back after the panel has its new size, because the
    // scroll range depends on both. The bar clamps the value if the list became shorter.
    const int scroll = view_->verticalScrollBar()->value();
    view_->listModel()->setItems(any ? decorate(visible) : std::vector<DropdownItem>{});
    emptyNote_->setVisible(!any);
    gap_->setVisible(any);
    view_->setVisible(any);
    updateFooter(any);
    updateOverlayGeometry();
    // A toggle keeps the rows where they were.
    view_->verticalScrollBar()->setValue(scroll);
}

// Adds up the parts of the panel that are not hidden. The result may exceed the limit by part of a
// row, and the caller cuts it: with a limit of 100, the gap of 5 and rows of 25, it stops after
// four rows at 105.
int SearchableDropdownBase::preferredBodyHeight(int contentWidth, int limit) const
{
    auto* panelLayout = panel_->layout();
    int h = 0;
    for (int i = 0; i < panelLayout->count(); ++i) {
        QLayoutItem* item = panelLayout->itemAt(i);
        QWidget* w = item->widget();
        // isHidden and not isVisible: on the first build the panel is not shown yet, so no child
        // would count as visible.
        if (w && w->isHidden()) {
            continue;
        }
        if (w && w == view_.data()) {
            // Rows are measured only until the panel is full: long lists stay cheap.
            const DropdownListModel* model = view_->listModel();
            const int rows = model->rowCount();
            for (int r = 0; r < rows && h <= limit; ++r) {
                h += view_->itemDelegate()->rowHeight(model->index(r, 0), contentWidth);
            }
        } else {
            h += item->sizeHint().height();
        }
    }
    return h;
}

void SearchableDropdownBase::updateOverlayGeometry()
{
    if (!panel_) {
        return;
    }
    QWidget* win = window();
    // The control may have moved to another window since the list opened; the position below is in
    // that window's coordinates.
    if (panel_->parentWidget() != win) {
        panel_->setParent(win);
    }
    // A field that is hidden or scrolled out of view hides the list without closing it. A later
    // move, resize or show event brings it back through this same method.
    if (!field_->isVisible() || field_->visibleRegion().isEmpty()) {
        panel_->hide();
        return;
    }
    const int side = panel_->shadowSide();
    const int bottom = panel_->shadowBottom();
    const QPoint below = field_->mapTo(win, QPoint(0, field_->height()));
    const int width = field_->width();
    const int maxBody = int(std::floor(maxListHeight_));
    const int body = std::min(maxBody, preferredBodyHeight(width, maxBody));
    // The panel is larger than its body by the shadow margins, 2 at each side and 4 below. For a
    // field 200 wide and a body of 150 it is 204 x 154, starting 2 to the left so that the body
    // lines up with the field.
    panel_->setGeometry(below.x() - side, below.y(), width + 2 * side, std::max(0, body) + bottom);
    panel_->show();
    panel_->raise();
}

void SearchableDropdownBase::watchAncestors(bool watch)
{
    // Earlier filters go first, so a repeated call leaves none on former ancestors. Ancestors
    // deleted meanwhile read as null and are skipped.
    for (const QPointer<QWidget>& w : std::as_const(watched_)) {
        if (w) {
            w->removeEventFilter(this);
        }
    }
    watched_.clear();
    if (!watch) {
        return;
    }
    // When an ancestor moves, the field's place in the window changes without any event on the
    // field itself, so each one up to the window is watched.
    for (QWidget* w = field_->parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        watched_.append(w);
        // Stops here because a window can itself have a parent, such as the one a dialog belongs
        // to.
        if (w->isWindow()) {
            break;
        }
    }
}

bool SearchableDropdownBase::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress && panel_) {
        // The panel and the field take every press, so a press seen on any other widget (also one that
        // propagates up from an ignoring child) did not land in them.
        if (auto* w = qobject_cast<QWidget*>(watched)) {
            const bool inPanel = w == panel_.data() || panel_->isAncestorOf(w);
            if (!inPanel) {
                onOutsidePress(w == field_ || field_->isAncestorOf(w));
            }
        }
    }
    if (watched == field_) {
        // Focus returning to the field while the list is open must not build a second one.
        if (type == QEvent::FocusIn && !panel_) {
            showOverlay();
        }
    }
    // The application filter delivers events of unrelated widgets as well; only the field and its
    // ancestors affect the position.
    if (panel_ && (watched == field_ || watched_.contains(qobject_cast<QWidget*>(watched)))) {
        switch (type) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                updateOverlayGeometry();
                break;
            default:
                break;
        }
    }
    // The event is passed on, so a press that closes the list still acts on the widget it hit.
    return QWidget::eventFilter(watched, event);
}

void SearchableDropdownBase::onOutsidePress(bool onField)
{
    // The latest press decides: one on the field followed by one elsewhere within the delay counts
    // as outside.
    lastPressOnField_ = onField;
    outsideTimer_.start();
}

void SearchableDropdownBase::onOutsideDelayElapsed()
{
    if (!panel_) {
        return;
    }
    // Only a press on the field that leaves it focused keeps the list open. A press elsewhere
    // closes it even if the focus never moved, as with a widget that takes none.
    if (lastPressOnField_ && field_->hasFocus()) {
        return;
    }
    hideOverlay();
    // Last thing we do: the callback may delete this control.
    if (auto cb = onClose_) {
        cb();
    }
}

}  // namespace sondrix::ui
