#pragma once
// Small painted parts of the administration forms: a text cell that shows at most two lines and fades its
// last line out when the text goes on, and the busy indicator a button shows in place of its label while
// its request runs.
// THREADING: main thread only.
#include <QString>
#include <QWidget>

class QAbstractButton;
class QVariantAnimation;

namespace sondrix::ui::admin {

class TwoLineCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 2;

    explicit TwoLineCell(QString text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    // True when the text needs more than two lines at the cell's width.
    bool isClipped() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int fullHeight(int width) const;

    QString text_;
};

// A spinning arc over `button`, shown while `busy`; the button's text is hidden meanwhile and comes back after.
class ButtonBusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ButtonBusyIndicator(QAbstractButton* button);

    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QAbstractButton* button_;
    QString label_;
    bool busy_ = false;
    double angle_ = 0;
    QVariantAnimation* spin_;
};

}  // namespace sondrix::ui::admin
