#pragma once
// A one-line text that becomes an editor on double click. Return finishes the edit and reports the
// editor's text (also when unchanged); Escape discards the edit and reports nothing.
// THREADING: main thread only (a widget).
#include <functional>

#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QStackedLayout;

namespace sondrix::ui {

class EditableTextWidget : public QWidget {
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(const QString& text)>;

    EditableTextWidget(const QString& text, ChangeCallback onChange, const QFont& textStyle, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // The caller's new text; the non-editing view shows it at once. The editor keeps its own text.
    void setText(const QString& text);
    bool isEditing() const { return editing_; }

    // The editor's text holder, filled with the text at creation and after Escape.
    QLineEdit* controller() const { return controller_; }
    QLabel* display() const { return display_; }

    void onDoubleTap();
    void onEditComplete();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKeyPress(QKeyEvent* event);
    void setEditing(bool editing);
    void fitEditorWidth();

    QString text_;
    ChangeCallback onChange_;
    QLabel* display_;
    QLineEdit* controller_;
    QStackedLayout* stack_;
    bool editing_ = false;
};

}  // namespace sondrix::ui
