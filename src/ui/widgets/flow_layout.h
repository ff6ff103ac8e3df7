#pragma once
// A layout for chips and tags: its items left to right, wrapping onto further rows as the width requires.
// THREADING: main thread only (widgets).
#include <QLayout>
#include <QList>

namespace sondrix::ui {

// Lays out its items left to right, wrapping onto further rows.
class FlowLayout : public QLayout {
public:
    FlowLayout(QWidget* parent, int spacing);
    ~FlowLayout() override;
    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> items_;
    int spacing_;
};

}  // namespace sondrix::ui
