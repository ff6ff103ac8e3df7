#pragma once
// The on/off control of every screen, drawn as a switch: a rounded track, filled with the palette's
// highlight colour when on, and a round knob that slides to the "on" end. It is a check box underneath,
// so forms, signals and keyboard handling stay those of a check box.
// THREADING: main thread only.
#include <QCheckBox>

class QVariantAnimation;

namespace sondrix::ui {

class ToggleSwitch : public QCheckBox {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 120;

    // `scale` shrinks or grows the switch (1.0: a 36 x 20 px track).
    explicit ToggleSwitch(QWidget* parent = nullptr, double scale = 1.0);
    explicit ToggleSwitch(const QString& text, QWidget* parent = nullptr, double scale = 1.0);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Where the knob stands: 0 at the "off" end, 1 at the "on" end (in between while it slides).
    double knobPosition() const;
    QSize trackSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override;

private:
    double scale_;
    double knob_ = 0.0;
    QVariantAnimation* slide_;
};

}  // namespace sondrix::ui
