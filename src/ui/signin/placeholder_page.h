#pragma once
// A page that is not built yet: it shows its own name, so a user (and a test) sees where they are.
// THREADING: main thread only (a widget).
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace sondrix::ui {

class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString& className, const QString& title, QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(className);
        auto* layout = new QVBoxLayout(this);
        title_ = new QLabel(title, this);
        title_->setObjectName(QStringLiteral("pageTitle"));
        title_->setTextFormat(Qt::PlainText);
        title_->setAlignment(Qt::AlignCenter);
        layout->addWidget(title_);
    }

    QString title() const { return title_->text(); }

private:
    QLabel* title_;
};

}  // namespace sondrix::ui
