/*
 * Polls the status source on a timer and compares each answer with whether a dialog is open.
 * Disconnected without a dialog opens one, connected with a dialog closes it, and an empty status
 * changes nothing. Between ticks only dialog_ remembers what was shown.
 */
#include "ui/signin/connection_aware_widget.h"

#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/globals.h"

namespace sondrix::ui {

ConnectionAwareWidget::ConnectionAwareWidget(QWidget* child, StatusSource status, QWidget* parent)
    : QWidget(parent), child_(child), status_(std::move(status))
{
    if (!status_) {
        status_ = [] { return core::connCheck().status; };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child_) {
        layout->addWidget(child_);
    }
    timer_.setInterval(checkIntervalMs);
    connect(&timer_, &core::DelayTimer::timeout, this, &ConnectionAwareWidget::checkConnection);
    timer_.start();
}

void ConnectionAwareWidget::checkConnection()
{
    const std::optional<core::ConnectionStatus> status = status_();
    // A user who dismisses the dialog while still offline gets a new one at the next tick, at most
    // 5 seconds later.
    if (status == core::ConnectionStatus::disconnected && !dialog_) {
        auto* box = new QMessageBox(this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->setIcon(QMessageBox::Warning);
        box->setWindowTitle(dialogTitle());
        box->setTextFormat(Qt::PlainText);
        box->setText(dialogText());
        box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        dialog_ = box;
        // The box deletes itself only later, from the event loop; clearing the pointer here marks
        // it as gone at once.
        connect(box, &QDialog::finished, this, [this] { dialog_.clear(); });
        box->open();
    } else if (status == core::ConnectionStatus::connected && dialog_) {
        dialog_->close();
    }
}

}  // namespace sondrix::ui
