#pragma once
// The wrapper of "/login" and "/homepage" that will check the running version against the published
// version list; for now it shows its child unchanged and checks nothing.
// THREADING: main thread only (a widget).
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace sondrix::ui {

class VersionCheckerWidget : public QWidget {
    Q_OBJECT
public:
    explicit VersionCheckerWidget(QWidget* child, QWidget* parent = nullptr) : QWidget(parent), child_(child)
    {
        setObjectName(QStringLiteral("VersionCheckerWidget"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (child_) {
            layout->addWidget(child_);
        }
    }

    QWidget* child() const { return child_; }

private:
    QPointer<QWidget> child_;
};

}  // namespace sondrix::ui
