/*
 * Keeps a list of children by index and shows at most one, stretched over the whole widget. The
 * keyed template in the header maps its keys to the same indexes and ends each change with
 * setCurrentIndex, which does the hiding and showing. Size hints follow the shown child and are
 * zero without one.
 */
#include "ui/widgets/keyword_stack.h"

namespace sondrix::ui {

KeywordStackBase::KeywordStackBase(QWidget* parent) : QWidget(parent) {}

QWidget* KeywordStackBase::currentChild() const
{
    return current_ >= 0 ? children_.value(current_).data() : nullptr;
}

QSize KeywordStackBase::sizeHint() const
{
    QWidget* c = currentChild();
    return c ? c->sizeHint() : QSize(0, 0);
}

QSize KeywordStackBase::minimumSizeHint() const
{
    QWidget* c = currentChild();
    return c ? c->minimumSizeHint() : QSize(0, 0);
}

void KeywordStackBase::appendChild(QWidget* child)
{
    child->setParent(this);
    // An explicit hide keeps the child hidden when the stack itself is shown.
    child->hide();
    children_.append(child);
}

void KeywordStackBase::replaceChild(int index, QWidget* child)
{
    if (QWidget* old = children_.value(index)) {
        old->hide();
        old->deleteLater();
    }
    child->setParent(this);
    child->hide();
    children_[index] = child;
    if (index == current_) {
        current_ = -1;  // forces the new child to be shown by the next setCurrentIndex
    }
}

void KeywordStackBase::removeChildAt(int index)
{
    if (QWidget* old = children_.value(index)) {
        old->hide();
        old->deleteLater();
    }
    children_.removeAt(index);
    // Keeps current_ on the same child: with 3 shown, removing 1 makes it 2, while removing 3
    // leaves nothing shown.
    if (current_ == index) {
        current_ = -1;
    } else if (current_ > index) {
        --current_;
    }
}

void KeywordStackBase::setCurrentIndex(int index)
{
    if (index == current_) {
        return;
    }
    if (QWidget* old = currentChild()) {
        old->hide();
    }
    current_ = index;
    // Sized before it is shown, since resizeEvent lays out only the child current at that time.
    layoutCurrent();
    if (QWidget* c = currentChild()) {
        c->show();
    }
    updateGeometry();
}

void KeywordStackBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCurrent();
}

void KeywordStackBase::layoutCurrent()
{
    if (QWidget* c = currentChild()) {
        c->setGeometry(rect());
    }
}

}  // namespace sondrix::ui
