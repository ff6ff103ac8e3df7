#pragma once
// One row of a floating option list: clickable over its whole width, with the hand pointer.
// THREADING: main thread only (a widget).
#include <QString>
#include <QWidget>

class QLabel;
class QHBoxLayout;

namespace sondrix::ui {

class DropdownRow : public QWidget {
    Q_OBJECT
public:
    DropdownRow(const QString& value, int minHeight, int textPixelSize, QWidget* parent = nullptr);

    const QString& value() const { return value_; }
    QLabel* label() const { return label_; }
    // Places a widget (a check box) before the text; it is made deaf to the mouse, the row handles clicks.
    void setLeading(QWidget* leading);

signals:
    void activated(const QString& value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString value_;
    QLabel* label_;
    QHBoxLayout* layout_;
    bool pressed_ = false;
};

}  // namespace sondrix::ui
