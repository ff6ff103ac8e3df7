/*
 * Puts a label over the lower edge of the anchor's window and schedules its deletion.
 */
#include "ui/widgets/transient_notice.h"

#include <QLabel>
#include <QWidget>

#include "core/delay_timer.h"

namespace sondrix::ui {

QLabel* showTransientNotice(QWidget* anchor, const QString& text, int ms)
{
    // With an anchor the notice is a child of its window and is deleted with it at the latest;
    // without one it becomes a window of its own and is not positioned.
    QWidget* host = anchor ? anchor->window() : nullptr;
    auto* notice = new QLabel(text, host);
    notice->setObjectName(QStringLiteral("transientNotice"));
    notice->setTextFormat(Qt::PlainText);  // server messages are shown as they are
    notice->setWordWrap(true);
    notice->setMargin(10);
    notice->setAutoFillBackground(true);
    notice->setBackgroundRole(QPalette::ToolTipBase);
    notice->setForegroundRole(QPalette::ToolTipText);
    if (host) {
        notice->setMaximumWidth(std::max(200, host->width() - 40));
        notice->adjustSize();
        // Placed after adjustSize because it needs the final size: a 300 x 40 notice in an 800 x
        // 600 window lands at (250, 540). It is placed once and does not follow a later resize.
        notice->move((host->width() - notice->width()) / 2, host->height() - notice->height() - 20);
        notice->raise();
    }
    notice->show();
    core::DelayTimer::singleShot(ms, notice, &QObject::deleteLater);
    return notice;
}

}  // namespace sondrix::ui
