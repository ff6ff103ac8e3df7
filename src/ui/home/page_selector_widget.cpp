/*
 * Lays a title bar above a stack of page views and recreates the bar whenever the page list or the
 * selection is set. Both setPages() and onIconTapped() store their new state and then call
 * rebuild(), which derives icons, bar and visible view from `pages_`, `selected_` and `actions_`.
 * Views stay in the stack between rebuilds, so a page keeps its state while another is shown.
 */
#include "ui/home/page_selector_widget.h"

#include <QEvent>
#include <QPalette>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/windowbar/window_bar.h"

namespace sondrix::ui {

PageSelectorWidget::PageSelectorWidget(const AppServices& services, std::vector<Page> pages, QList<QWidget*> actions,
                                       QWidget* parent)
    : QWidget(parent), services_(services), pages_(std::move(pages))
{
    setObjectName(QStringLiteral("PageSelectorWidget"));
    for (QWidget* action : actions) {
        // Held through guarded pointers, as an action may be deleted elsewhere; rebuild() skips
        // those that are gone.
        actions_.append(action);
    }
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    body_ = new QStackedWidget(this);
    empty_ = new QWidget;
    body_->addWidget(empty_);
    layout_->addWidget(body_, 1);
    rebuild();
}

void PageSelectorWidget::setPages(std::vector<Page> pages)
{
    pages_ = std::move(pages);
    rebuild();
}

QWidget* PageSelectorWidget::currentView() const
{
    QWidget* shown = body_->currentWidget();
    return shown == empty_ ? nullptr : shown;
}

// A tap on the selected icon rebuilds too, which replaces the check state that the click has just
// toggled off.
void PageSelectorWidget::onIconTapped(int position)
{
    selected_ = position;
    rebuild();
}

QToolButton* PageSelectorWidget::buildIcon(const Page& page, int position)
{
    auto* icon = new QToolButton;
    icon->setObjectName(QStringLiteral("pageIcon"));
    icon->setAutoRaise(true);
    icon->setIcon(page.icon);
    icon->setIconSize(QSize(18, 18));
    icon->setToolTip(page.title);
    icon->setCheckable(true);
    icon->setChecked(position == selected_);
    if (position == selected_) {
        markSelected(icon);
    }
    connect(icon, &QToolButton::clicked, this, [this, position] { onIconTapped(position); });
    return icon;
}

void PageSelectorWidget::markSelected(QToolButton* icon) const
{
    // The short bar under the selected icon, in the theme's icon colour.
    const QColor mark = palette().color(QPalette::ButtonText);
    icon->setStyleSheet(QStringLiteral("QToolButton { border: none; border-bottom: 2px solid %1; }").arg(mark.name()));
}

void PageSelectorWidget::changeEvent(QEvent* event)
{
    // The bar's colour is written into a style sheet: a theme switch needs it again.
    if (event->type() == QEvent::PaletteChange && selected_ >= 0 && selected_ < icons_.size()) {
        markSelected(icons_[selected_]);
    }
    QWidget::changeEvent(event);
}

void PageSelectorWidget::rebuild()
{
    QList<QWidget*> barActions;
    icons_.clear();
    for (int i = 0; i < static_cast<int>(pages_.size()); ++i) {
        QToolButton* icon = buildIcon(pages_[static_cast<size_t>(i)], i);
        icons_.append(icon);
        barActions.append(icon);
    }
    for (const QPointer<QWidget>& action : actions_) {
        if (action) {
            barActions.append(action);
        }
    }
    if (bar_) {
        // The extra actions outlive the old bar: take them out before it goes.
        for (const QPointer<QWidget>& action : actions_) {
            if (action) {
                action->setParent(nullptr);
            }
        }
        layout_->removeWidget(bar_);
        // Deletion is deferred because this can run inside the click signal of a button on the old
        // bar.
        bar_->deleteLater();
    }
    bar_ = buildWindowTitleBar(services_, this, barActions);
    layout_->insertWidget(0, bar_);

    for (const Page& page : pages_) {
        // A refresh can pass the same views again, so each is added once; views of pages no longer
        // listed stay in the stack.
        if (page.view && body_->indexOf(page.view) < 0) {
            body_->addWidget(page.view);
        }
    }
    // The position can outlive its page: with 4 selected, a change from five pages to two leaves 4
    // past the end, and the empty widget is shown.
    if (selected_ >= 0 && selected_ < static_cast<int>(pages_.size()) && pages_[static_cast<size_t>(selected_)].view) {
        body_->setCurrentWidget(pages_[static_cast<size_t>(selected_)].view);
    } else {
        body_->setCurrentWidget(empty_);
    }
}

}  // namespace sondrix::ui
