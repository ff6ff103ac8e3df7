/*
 * Opens an explanation in a layer laid over the button's whole window. A click creates the
 * overlay, which holds a panel, a scroll area and a label, and sizes it before it is shown; the
 * overlay then refits itself whenever the window resizes. A press outside the panel goes back to
 * the button, which hides the overlay and deletes it later. Button and overlay refer to each other
 * through QPointer, since either can be destroyed first.
 */
#include "ui/widgets/info_button_with_overlay.h"

#include <algorithm>

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "icons/icon_provider.h"
#include "ui/widgets/floating_panel.h"

namespace sondrix::ui {

namespace {

constexpr int kElevation = 10;
constexpr int kInnerMargin = 16;
constexpr int kTextPixelSize = 16;

// Covers the window; a press outside its panel asks the button to close it.
class InfoOverlay : public QWidget {
public:
    InfoOverlay(InfoButtonWithOverlay* owner, QWidget* window) : QWidget(window), owner_(owner)
    {
        setObjectName(QStringLiteral("infoOverlay"));
        setAttribute(Qt::WA_NoSystemBackground);
        // The overlay is in no layout, so it learns of the window's new size only through this
        // filter.
        window->installEventFilter(this);
    }
    FloatingPanel* panel = nullptr;
    QScrollArea* scroll = nullptr;

    // Needs panel and scroll set, and the label's text, font and margins final. In an 800 x 600
    // window, a text 300 wide gives natural = 300 + 32 + 4 = 336; if it is 120 high in all, the
    // body is 336 x 120 at (232, 240). The shadow adds 5 at each side and 10 below, so the panel
    // becomes 346 x 130 at (227, 240).
    void fit()
    {
        setGeometry(parentWidget()->rect());
        const int side = panel->shadowSide();
        const int bottom = panel->shadowBottom();
        QLabel* label = static_cast<QLabel*>(scroll->widget());
        // As wide as the text wants (its margins included), up to the limit and the window.
        const int avail = std::max(0, width() - 2 * side);
        const QMargins m = label->contentsMargins();
        // The huge rectangle keeps the text from wrapping, so this measures its longest line as
        // written.
        const int natural = label->fontMetrics()
                                .boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextExpandTabs, label->text())
                                .width() +
                            m.left() + m.right() + 4;
        const int w = std::min({InfoButtonWithOverlay::kPanelMaxWidth, natural, avail});
        const int textH = label->heightForWidth(w);
        const int wantH = textH > 0 ? textH : label->sizeHint().height();
        // Text taller than the limit is reached by scrolling, as the panel stops growing here.
        const int h = std::min({InfoButtonWithOverlay::kPanelMaxHeight, wantH, std::max(0, height() - bottom)});
        const QRect body(QPoint((width() - w) / 2, (height() - h) / 2), QSize(w, h));
        panel->setGeometry(body.adjusted(-side, 0, side, bottom));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            fit();
        }
        return QWidget::eventFilter(watched, event);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        // Both are in the overlay's coordinates. The geometry includes the shadow margin, so a
        // press on the shadow does not close the panel.
        if (!panel->geometry().contains(event->position().toPoint()) && owner_) {
            owner_->removeOverlay();
        }
    }

private:
    // Deletion of the overlay is deferred, so it can outlive the button for a moment.
    QPointer<InfoButtonWithOverlay> owner_;
};

}  // namespace

InfoButtonWithOverlay::InfoButtonWithOverlay(const QString& explanation, QWidget* parent)
    : QToolButton(parent), explanation_(explanation)
{
    setObjectName(QStringLiteral("infoButton"));
    setAutoRaise(true);
    setIcon(icons::IconProvider::named(QStringLiteral("info_outline")));
    setIconSize(QSize(24, 24));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, &InfoButtonWithOverlay::showOverlay);
}

InfoButtonWithOverlay::~InfoButtonWithOverlay()
{
    // The overlay is a child of the window, not of the button, and would otherwise stay open
    // without its owner.
    removeOverlay();
}

QWidget* InfoButtonWithOverlay::overlayPanel() const
{
    return overlay_ ? static_cast<InfoOverlay*>(overlay_.data())->panel : nullptr;
}

void InfoButtonWithOverlay::showOverlay()
{
    // Both are tested because the window may have deleted the overlay while shown_ stayed true; a
    // new one is then made.
    if (shown_ && overlay_) {
        return;
    }
    overlay_ = createOverlayEntry();
    overlay_->show();
    overlay_->raise();
    shown_ = true;
}

QWidget* InfoButtonWithOverlay::createOverlayEntry()
{
    auto* overlay = new InfoOverlay(this, window());
    // The panel takes every press on it, so clicks on the explanation never reach the overlay.
    auto* panel = new FloatingPanel(kElevation, 4, overlay);
    panel->setObjectName(QStringLiteral("infoPanel"));
    panel->setPanelColorRole(QPalette::Window);
    panel->setDrawBorder(false);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("infoText"));
    label->setTextFormat(Qt::PlainText);
    label->setText(explanation_);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setContentsMargins(kInnerMargin, kInnerMargin, kInnerMargin, kInnerMargin);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont f = label->font();
    f.setPixelSize(kTextPixelSize);
    label->setFont(f);
    scroll->setWidget(label);
    layout->addWidget(scroll);
    overlay->panel = panel;
    overlay->scroll = scroll;
    // Comes last, as fit measures the label through the pointers set just above.
    overlay->fit();
    return overlay;
}

void InfoButtonWithOverlay::removeOverlay()
{
    if (overlay_) {
        // Deferred: this may be called from the overlay's own mouse handler.
        overlay_->hide();
        overlay_->deleteLater();
        // Cleared at once, so that a new overlay can open before the old one is actually deleted.
        overlay_ = nullptr;
    }
    shown_ = false;
}

}  // namespace sondrix::ui
