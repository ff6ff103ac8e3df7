/*
 * Keeps a label and a line editor in one stack and shows one at a time. A double click caught by
 * the event filter opens the editor; Return goes through onEditComplete() to the callback, and
 * Escape puts the stored text back. An edit does not change text_ itself: the owner passes the
 * accepted text to setText().
 */
#include "ui/widgets/editable_text_widget.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionFrame>

namespace sondrix::ui {

namespace {

constexpr int kEditorMinWidth = 100;

QString firstLine(const QString& text)
{
    // Cuts at the first line break of any of these kinds: "a\r\nb" gives "a", and a text that
    // starts with a break gives an empty string.
    const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[\r\n\u2028\u2029]")));
    return cut < 0 ? text : text.left(cut);
}

}  // namespace

EditableTextWidget::EditableTextWidget(const QString& text, ChangeCallback onChange, const QFont& textStyle,
                                       QWidget* parent)
    : QWidget(parent),
      text_(text),
      onChange_(std::move(onChange)),
      display_(new QLabel(this)),
      controller_(new QLineEdit(this)),
      stack_(new QStackedLayout(this))
{
    stack_->setContentsMargins(0, 0, 0, 0);

    display_->setObjectName(QStringLiteral("editableTextDisplay"));
    display_->setTextFormat(Qt::PlainText);
    display_->setWordWrap(false);
    display_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    display_->setFont(textStyle);
    // The label shows the first line only, while text_ keeps the whole text.
    display_->setText(firstLine(text_));
    display_->installEventFilter(this);

    controller_->setObjectName(QStringLiteral("editableTextEditor"));
    controller_->setFont(textStyle);
    controller_->setText(text_);
    controller_->installEventFilter(this);
    connect(controller_, &QLineEdit::returnPressed, this, &EditableTextWidget::onEditComplete);
    // Refits on each change, so the editor widens while the user types.
    connect(controller_, &QLineEdit::textChanged, this, &EditableTextWidget::fitEditorWidth);

    stack_->addWidget(display_);
    stack_->addWidget(controller_);
    stack_->setCurrentWidget(display_);
}

void EditableTextWidget::setText(const QString& text)
{
    text_ = text;
    display_->setText(firstLine(text_));
}

void EditableTextWidget::setEditing(bool editing)
{
    editing_ = editing;
    if (editing) {
        fitEditorWidth();
        stack_->setCurrentWidget(controller_);
        // The editor must be the visible page first, since a hidden widget cannot take the focus.
        controller_->setFocus(Qt::OtherFocusReason);
    } else {
        stack_->setCurrentWidget(display_);
    }
}

void EditableTextWidget::fitEditorWidth()
{
    QStyleOptionFrame opt;
    opt.initFrom(controller_);
    const int textWidth = controller_->fontMetrics().horizontalAdvance(controller_->text()) + 12;
    const QSize wanted =
        controller_->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(textWidth, 0), controller_);
    // The style adds its frame to the text width. A result of 92 is raised to 100, and 240 stays
    // 240.
    controller_->setMinimumWidth(std::max(kEditorMinWidth, wanted.width()));
}

void EditableTextWidget::onDoubleTap()
{
    setEditing(true);
}

void EditableTextWidget::onEditComplete()
{
    if (!editing_) {
        return;  // one report per edit
    }
    // Editing ends before the callback runs, so the callback finds the widget back in its display
    // state.
    setEditing(false);
    if (onChange_) {
        // The call goes through a copy, so the function object stays alive even if the callback
        // destroys this widget. Nothing after the call touches a member.
        auto cb = onChange_;
        cb(controller_->text());
    }
}

bool EditableTextWidget::handleKeyPress(QKeyEvent* event)
{
    if (event->type() == QEvent::KeyPress && event->key() == Qt::Key_Escape) {
        setEditing(false);
        // This restores the current text_, including one given through setText() during the edit.
        controller_->setText(text_);
        return true;
    }
    return false;
}

bool EditableTextWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == display_ && event->type() == QEvent::MouseButtonDblClick && !editing_) {
        // Not consumed: the label still sees the click (word selection).
        onDoubleTap();
    }
    if (watched == controller_ && editing_ && event->type() == QEvent::KeyPress) {
        if (handleKeyPress(static_cast<QKeyEvent*>(event))) {
            // Consuming Escape keeps it from reaching a surrounding dialog, which would close on
            // it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace sondrix::ui
