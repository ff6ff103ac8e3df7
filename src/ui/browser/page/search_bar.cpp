/*
 * Turns typing in the dataset field into a delayed write to the query selection, and swaps the bar
 * for an attribute search header while a floating chip panel hangs below it. The two faces are
 * pages of one stacked layout, and PanelSearchState holds the flag that picks the page and the
 * header text handed on to the chip panel. openPanel() builds the panel and installs an
 * application-wide event filter; closePanel() undoes both. A write still waiting at destruction is
 * passed on to the selection instead of being dropped.
 */
#include "ui/browser/page/search_bar.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "browser/query_selection.h"
#include "icons/icon_provider.h"
#include "localdb/console.h"
#include "ui/browser/page/attribute_filters.h"
#include "ui/widgets/floating_panel.h"

namespace sondrix::ui::browserpage {

void PanelSearchState::setText(const QString& text)
{
    // An equal text ends here without a signal, so the field and this state can update each other
    // without looping.
    if (text == text_) {
        return;
    }
    text_ = text;
    emit textChanged();
}

void PanelSearchState::setOpen(bool open)
{
    if (open == open_) {
        return;
    }
    open_ = open;
    emit openChanged();
}

SearchBarApp::SearchBarApp(const AppServices& services, QWidget* parent) : QWidget(parent), services_(services)
{
    auto* stack = new QStackedLayout(this);
    // The page order matters: page 0 is the dataset search and page 1 the attribute header, and
    // the openChanged handler below switches by these indexes.
    stack->setContentsMargins(0, 0, 0, 0);

    auto* face = new QWidget(this);
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(6, 6, 6, 6);
    field_ = new QLineEdit(face);
    field_->setObjectName(QStringLiteral("datasetSearch"));
    field_->setPlaceholderText(QStringLiteral("Dataset search"));
    field_->addAction(icons::IconProvider::named(QStringLiteral("search")), QLineEdit::LeadingPosition);
    tune_ = new QToolButton(face);
    tune_->setObjectName(QStringLiteral("tuneButton"));
    tune_->setIcon(icons::IconProvider::named(QStringLiteral("tune")));
    tune_->setToolTip(QStringLiteral("Attribute selection"));
    tune_->setAutoRaise(true);
    row->addWidget(field_);
    row->addWidget(tune_);
    stack->addWidget(face);

    auto* panelFace = new QWidget(this);
    auto* panelRow = new QHBoxLayout(panelFace);
    panelRow->setContentsMargins(6, 6, 6, 6);
    panelField_ = new QLineEdit(panelFace);
    panelField_->setObjectName(QStringLiteral("attributeSearch"));
    panelField_->setPlaceholderText(QStringLiteral("Attributes selection"));
    // Together with the 6 pixel margins above and below, 38 fills the bar's fixed height of 50.
    panelField_->setFixedHeight(38);
    panelField_->addAction(icons::IconProvider::named(QStringLiteral("search")), QLineEdit::LeadingPosition);
    panelRow->addWidget(panelField_);
    stack->addWidget(panelFace);
    setFixedHeight(50);

    debounce_.setSingleShot(true);
    debounce_.setInterval(kDebounceMs);
    connect(&debounce_, &core::DelayTimer::timeout, this, &SearchBarApp::writeSearch);
    // textChanged also fires for text set by code, so a programmatic change is written to the
    // selection as well.
    connect(field_, &QLineEdit::textChanged, this, [this] { debounce_.start(); });
    connect(tune_, &QToolButton::clicked, this, &SearchBarApp::openPanel);
    connect(panelField_, &QLineEdit::textChanged, &panelState_, &PanelSearchState::setText);
    connect(&panelState_, &PanelSearchState::textChanged, this, [this] {
        // While the user types, the state already equals the field and setText() is skipped, which
        // would otherwise move the cursor to the end.
        if (panelField_->text() != panelState_.text()) {
            panelField_->setText(panelState_.text());
        }
    });
    connect(&panelState_, &PanelSearchState::openChanged, this,
            [this, stack] { stack->setCurrentIndex(panelState_.isOpen() ? 1 : 0); });
}

namespace {

// As typed: blanks and case are part of the search, and an emptied field searches for the empty text.
void writeSearchText(sondrix::browser::QuerySelectionNotifier& selection, const QString& text)
{
    selection.updateSearchQuery(text);
    localdb::printLine(text);
}

}  // namespace

SearchBarApp::~SearchBarApp()
{
    if (debounce_.isActive()) {
        // The selection outlives this control: the timer goes with it, the write must not.
        const int remaining = std::max(0, debounce_.remainingTime());
        auto* selection = services_.querySelection;
        // With 100 of the 300 ms gone, the write follows in about 200 ms. Text and selection
        // pointer are captured by value because the field and this object no longer exist by then.
        core::DelayTimer::singleShot(remaining, selection,
                                     [selection, text = field_->text()] { writeSearchText(*selection, text); });
    }
    if (panel_) {
        qApp->removeEventFilter(this);
    }
}

void SearchBarApp::writeSearch()
{
    writeSearchText(*services_.querySelection, field_->text());
}

void SearchBarApp::openPanel()
{
    if (panel_) {
        return;
    }
    // The top-level window is the parent, so the panel can lie over the widgets below the bar
    // instead of being clipped to it.
    QWidget* host = window();
    panel_ = new FloatingPanel(8, 8, host);
    panel_->setObjectName(QStringLiteral("attributePanel"));
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(panel_->shadowSide() + 6, 6, panel_->shadowSide() + 6, panel_->shadowBottom() + 6);
    chips_ = new AttributeSelectionWidget(services_, panelState_, panel_);
    layout->addWidget(chips_);
    // Opening the state first brings the header page to the front, so that the field is visible
    // when it gets the focus below.
    panelState_.setOpen(true);
    placePanel();
    panel_->show();
    panel_->raise();
    panelField_->setFocus();
    qApp->installEventFilter(this);
}

void SearchBarApp::closePanel()
{
    if (!panel_) {
        return;
    }
    qApp->removeEventFilter(this);
    // Deletion waits for the event loop because the event filter may call this while a key press
    // for a child of the panel is being delivered. Clearing the pointer at once lets openPanel()
    // build a new one right away.
    panel_->deleteLater();
    panel_ = nullptr;
    chips_ = nullptr;
    panelState_.setOpen(false);
}

void SearchBarApp::placePanel()
{
    if (!panel_) {
        return;
    }
    QWidget* host = panel_->parentWidget();
    const QPoint topLeft = mapTo(host, QPoint(0, height()));
    const int width = std::max(this->width(), 320);
    // The panel ends 8 pixels above the host's bottom, with a height from 120 to 500. For a top at
    // 58, a host of 800 gives 734 and so 500, one of 300 gives 234, and one of 150 gives 84 and so
    // 120.
    const int available = std::max(120, host->height() - topLeft.y() - 8);
    panel_->setGeometry(topLeft.x(), topLeft.y(), width, std::min(500, available));
}

bool SearchBarApp::eventFilter(QObject* watched, QEvent* event)
{
    if (!panel_) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        closePanel();
        // Escape is consumed here, so it closes the panel without also reaching a dialog or
        // shortcut behind it.
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        // A press outside the panel and the header closes the panel; the press goes on to its target.
        if (w && w->window() == window() && !panel_->isAncestorOf(w) && w != panel_ && !isAncestorOf(w)) {
            closePanel();
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace sondrix::ui::browserpage
