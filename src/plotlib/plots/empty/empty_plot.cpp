/*
 * Two widgets that fill their area with one centred plain-text label: one leaves it blank until a
 * timer fires, the other writes its text at once.
 */
#include "plotlib/plots/empty/empty_plot.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/delay_timer.h"

namespace sondrix::plotlib {

EmptyPlot::EmptyPlot(QString message, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), label_(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label_->setAlignment(Qt::AlignCenter);
    label_->setTextFormat(Qt::PlainText);
    layout->addWidget(label_);
    // messageShown() reads the label and not the timer, so an empty message counts as not shown
    // even after the 200 ms.
    core::DelayTimer::singleShot(kDelayMs, this, [this] { label_->setText(message_); });
}

bool EmptyPlot::messageShown() const
{
    return !label_->text().isEmpty();
}

ErrorPlot::ErrorPlot(const QString& errorText, QWidget* parent) : QWidget(parent), label_(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label_->setAlignment(Qt::AlignCenter);
    // Plain text keeps angle brackets in an error, as in "vector<int>", from being taken for
    // markup and vanishing.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setText(textFor(errorText));
    layout->addWidget(label_);
}

QString ErrorPlot::text() const
{
    return label_->text();
}

QString ErrorPlot::textFor(const QString& errorText)
{
    return QStringLiteral("An error occurred while processing the plot :: \n") + errorText;
}

}  // namespace sondrix::plotlib
