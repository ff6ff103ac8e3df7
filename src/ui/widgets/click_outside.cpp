/*
 * Rejects a dialog when a mouse press lands outside it. closeOnClickOutside() gives the dialog one
 * ClickOutsideCloser, which installs its application-wide filters when the dialog is shown and
 * removes them when it hides. The widget filter and the X11 filter each reduce a press to a target
 * window and a global point, and both leave the decision to pressedOutside(), which queues the
 * reject.
 */
#include "ui/widgets/click_outside.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#ifdef SONDRIX_HAVE_XCB
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#endif

namespace sondrix::ui {
namespace {

// True when `window` is `dialog`'s own window or one opened above it (its transient parent chain).
bool belongsToDialog(const QWindow* window, const QWindow* dialog)
{
    // The walk starts at the window itself, so the dialog's own window matches at once; a null
    // window gives false.
    for (const QWindow* w = window; w != nullptr; w = w->transientParent()) {
        if (w == dialog) {
            return true;
        }
    }
    return false;
}

class ClickOutsideCloser : public QObject, public QAbstractNativeEventFilter {
public:
    explicit ClickOutsideCloser(QDialog* dialog) : QObject(dialog), dialog_(dialog)
    {
        dialog->installEventFilter(this);
        // A dialog that is already visible sends no new Show event, so it is armed here.
        if (dialog->isVisible()) {
            arm();
        }
    }

    // disarm() works on qApp alone and not on the dialog, which is already being destroyed when it
    // deletes this child.
    ~ClickOutsideCloser() override { disarm(); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // While armed, the dialog's events arrive twice, through the application filter and
        // through its own; armed_ makes the second arm() or disarm() do nothing.
        if (watched == dialog_) {
            if (event->type() == QEvent::Show) {
                arm();
            } else if (event->type() == QEvent::Hide) {
                disarm();
            }
            return false;
        }
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        const auto* press = static_cast<QMouseEvent*>(event);
        // A child widget often has no native window of its own, so the top-level one is used. It
        // may be null, which pressedOutside() accepts.
        QWindow* target = widget->window()->windowHandle();
        return pressedOutside(target, press->globalPosition().toPoint());
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override
    {
#ifdef SONDRIX_HAVE_XCB
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        // The toolkit reads the pointer through the X input extension when the server has it, else
        // through the core protocol: both kinds of press count.
        const auto* generic = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        const uint8_t kind = generic->response_type & 0x7f;
        uint32_t button = 0;
        xcb_window_t windowId = 0;
        QPointF root;
        if (kind == XCB_BUTTON_PRESS) {
            const auto* press = static_cast<const xcb_button_press_event_t*>(message);
            button = press->detail;
            windowId = press->event;
            root = QPointF(press->root_x, press->root_y);
        } else if (kind == XCB_GE_GENERIC && xinputOpcode_ != 0) {
            const auto* ge = static_cast<const xcb_ge_generic_event_t*>(message);
            // Extensions share the generic event type, so both the extension's opcode and its
            // event number must match before the cast below is valid.
            if (ge->extension != xinputOpcode_ || ge->event_type != XCB_INPUT_BUTTON_PRESS) {
                return false;
            }
            const auto* press = static_cast<const xcb_input_button_press_event_t*>(message);
            button = press->detail;
            windowId = press->event;
            // XInput sends 16.16 fixed-point coordinates: 6586368 / 65536 is 100.5.
            root = QPointF(press->root_x / 65536.0, press->root_y / 65536.0);
        } else {
            return false;
        }
        // X11 reports wheel steps as buttons 4 to 7: only real buttons count.
        if (button < 1 || button > 3) {
            return false;
        }
        QWindow* target = nullptr;
        for (QWindow* w : QGuiApplication::allWindows()) {
            // winId() would create a native window where none exists, so handle() is tested first.
            // If nothing matches, target stays null and the press is ignored.
            if (w->handle() != nullptr && w->winId() == windowId) {
                target = w;
                break;
            }
        }
        // Raw X11 positions are in device pixels while frameGeometry() is in logical ones: at a
        // ratio of 2, 800 becomes 400.
        const qreal ratio = dialog_ ? dialog_->devicePixelRatioF() : 1.0;
        return pressedOutside(target, (root / ratio).toPoint());
#else
        Q_UNUSED(eventType);
        Q_UNUSED(message);
        return false;
#endif
    }

private:
    void arm()
    {
        if (armed_) {
            return;
        }
        armed_ = true;
        qApp->installEventFilter(this);
        qApp->installNativeEventFilter(this);
#ifdef SONDRIX_HAVE_XCB
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
        // The server assigns the opcode at run time, so it must be asked for. A found opcode is
        // kept for later shows; 0 means not available, and the next arm() asks again.
        if (xinputOpcode_ == 0 && connection != nullptr && QGuiApplication::platformName() == QLatin1String("xcb")) {
            static const char kName[] = "XInputExtension";
            xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
                connection, xcb_query_extension(connection, std::strlen(kName), kName), nullptr);
            if (reply != nullptr) {
                xinputOpcode_ = reply->present ? reply->major_opcode : 0;
                std::free(reply);
            }
        }
#endif
    }

    void disarm()
    {
        if (!armed_) {
            return;
        }
        armed_ = false;
        qApp->removeEventFilter(this);
        qApp->removeNativeEventFilter(this);
    }

    // Rejects the dialog (later, outside the event being delivered) when a press at `global` on `target`
    // lies outside it; returns whether the press was taken.
    bool pressedOutside(QWindow* target, QPoint global)
    {
        // closing_ ignores further presses until the queued reject has run, including the same
        // press arriving by the other filter.
        if (!dialog_ || !dialog_->isVisible() || target == nullptr || closing_) {
            return false;
        }
        QWindow* own = dialog_->windowHandle();
        // With a popup open, the press is left to the popup.
        if (own == nullptr || belongsToDialog(target, own) || QApplication::activePopupWidget() != nullptr) {
            return false;
        }
        // A modal window above this dialog (a message box it opened, or another dialog) gets the press.
        QWindow* modal = QGuiApplication::modalWindow();
        if (modal != nullptr && modal != own) {
            return false;
        }
        if (dialog_->frameGeometry().contains(global)) {
            return false;
        }
        closing_ = true;
        // The timer has this object as context, so it is dropped if the dialog is destroyed first.
        // The flag is cleared before reject() so that a dialog shown again can close again, and
        // visibility is tested anew because the dialog may have been hidden meanwhile.
        QTimer::singleShot(0, this, [this] {
            closing_ = false;
            if (dialog_ && dialog_->isVisible()) {
                dialog_->reject();
            }
        });
        return true;
    }

    QPointer<QDialog> dialog_;
    bool armed_ = false;
    bool closing_ = false;
    uint8_t xinputOpcode_ = 0;
};

}  // namespace

void closeOnClickOutside(QDialog* dialog)
{
    static const char* const kMark = "sondrixClosesOnClickOutside";
    // The property marks a dialog that already has a closer, so repeated calls add no second one.
    if (dialog == nullptr || dialog->property(kMark).toBool()) {
        return;
    }
    dialog->setProperty(kMark, true);
    new ClickOutsideCloser(dialog);
}

}  // namespace sondrix::ui
