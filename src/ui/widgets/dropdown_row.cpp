/*
 * A row that acts as one button: its label and any leading widget let the mouse through, so press
 * and release both reach the row, which then emits its value.
 */
#include "ui/widgets/dropdown_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace sondrix::ui {

DropdownRow::DropdownRow(const QString& value, int minHeight, int textPixelSize, QWidget* parent)
    : QWidget(parent), value_(value), label_(new QLabel(this)), layout_(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("dropdownRow"));
    setMinimumHeight(minHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    layout_->setContentsMargins(8, 2, 8, 2);
    layout_->setSpacing(6);
    // Option texts come from the server: never let them render as rich text.
    label_->setTextFormat(Qt::PlainText);
    label_->setText(value);
    label_->setWordWrap(true);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = label_->font();
    f.setPixelSize(textPixelSize);
    label_->setFont(f);
    layout_->addWidget(label_, 1);
}

void DropdownRow::setLeading(QWidget* leading)
{
    leading->setParent(this);
    leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    leading->setFocusPolicy(Qt::NoFocus);
    // Index 0 puts it before the label, and top alignment keeps it beside the first line when the
    // text wraps. A second call adds another widget and does not replace the first.
    layout_->insertWidget(0, leading, 0, Qt::AlignTop);
}

void DropdownRow::mousePressEvent(QMouseEvent* event)
{
    // Pressing another button clears the flag, so its release cannot activate the row.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void DropdownRow::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool wasPressed = pressed_;
    pressed_ = false;
    // Dragging off the row before releasing cancels the click.
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // The receiver may rebuild the list (this row is then deleted later, never now).
        emit activated(value_);
    }
}

}  // namespace sondrix::ui
