#pragma once
// A shown, active host window for widget tests: a column with the control under test at the top and an
// ordinary focusable field and a plain label below it, to click "elsewhere".
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/run_task.h"

namespace sondrix::testing {

// waitUntil that also runs deferred deletions, which a nested processEvents otherwise leaves pending.
template <typename Pred>
bool waitUntilDeleted(Pred pred)
{
    return waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return pred();
    });
}

class HostWindow {
public:
    HostWindow()
        : window_(std::make_unique<QWidget>()),
          column_(new QVBoxLayout(window_.get())),
          other_(new QLineEdit),
          blank_(new QLabel(QStringLiteral("blank area")))
    {
        window_->resize(420, 560);
        other_->setObjectName(QStringLiteral("otherField"));
        blank_->setMinimumHeight(200);
    }

    QWidget* window() const { return window_.get(); }
    QLineEdit* otherField() const { return other_; }
    QLabel* blank() const { return blank_; }

    // Adds the control under test, then the two "elsewhere" widgets, and shows the window.
    template <typename W>
    W* put(W* control)
    {
        column_->addWidget(control);
        column_->addWidget(other_);
        column_->addWidget(blank_, 1);
        return control;
    }

    // Shows the window and waits until it is active, so that focus behaves as on a desktop.
    bool show()
    {
        window_->show();
        window_->activateWindow();
        QApplication::setActiveWindow(window_.get());
        return QTest::qWaitForWindowActive(window_.get());
    }

private:
    std::unique_ptr<QWidget> window_;
    QVBoxLayout* column_;
    QLineEdit* other_;
    QLabel* blank_;
};

}  // namespace sondrix::testing
