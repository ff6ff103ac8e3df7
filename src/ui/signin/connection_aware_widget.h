#pragma once
// The wrapper of every route: shows its child unchanged and, every 5 seconds, looks at the connectivity
// status. While it is disconnected a dismissible "No Internet Connection" dialog is shown (one at a time);
// once connected again the dialog closes. Destroying the wrapper stops the timer.
// THREADING: main thread only (a widget).
#include <functional>
#include <optional>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "core/conn_check.h"
#include "core/delay_timer.h"

namespace sondrix::ui {

class ConnectionAwareWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int checkIntervalMs = 5000;
    using StatusSource = std::function<std::optional<core::ConnectionStatus>()>;

    // Without a source the status of the global connectivity watch (connCheck) is read.
    explicit ConnectionAwareWidget(QWidget* child, StatusSource status = {}, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // The open dialog, or null.
    QMessageBox* dialog() const { return dialog_; }
    const core::DelayTimer& timer() const { return timer_; }

    // One look at the status (what the timer runs).
    void checkConnection();

    static QString dialogTitle() { return QStringLiteral("No Internet Connection"); }
    static QString dialogText()
    {
        return QStringLiteral("Please connect to the internet to continue using the application.");
    }

private:
    QPointer<QWidget> child_;
    StatusSource status_;
    core::DelayTimer timer_;
    QPointer<QMessageBox> dialog_;
};

}  // namespace sondrix::ui
