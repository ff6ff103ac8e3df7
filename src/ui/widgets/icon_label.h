#pragma once
// A label showing one glyph icon in the theme's icon colour. A plain QLabel keeps the pixmap rendered
// when it was made, so after a theme switch the glyph would stay in the old colour (near-invisible on the
// new background); this one renders it again whenever the palette or style changes.
// THREADING: main thread only.
#include <QLabel>
#include <QString>

namespace sondrix::ui {

class IconLabel : public QLabel {
    Q_OBJECT
public:
    IconLabel(QString iconName, int side, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();

    QString iconName_;
    int side_;
};

}  // namespace sondrix::ui
