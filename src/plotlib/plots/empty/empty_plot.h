#pragma once
// The placeholders a plot host shows instead of a plot: a message that appears after a short delay (so a
// quick first render does not flash it) and the text of a failed render.
// THREADING: main thread only.
#include <QString>
#include <QWidget>

class QLabel;

namespace sondrix::plotlib {

class EmptyPlot : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 200;
    explicit EmptyPlot(QString message, QWidget* parent = nullptr);
    const QString& message() const { return message_; }
    // Whether the delay has passed and the message shows.
    bool messageShown() const;

private:
    QString message_;
    QLabel* label_;
};

class ErrorPlot : public QWidget {
    Q_OBJECT
public:
    explicit ErrorPlot(const QString& errorText, QWidget* parent = nullptr);
    QString text() const;
    static QString textFor(const QString& errorText);

private:
    QLabel* label_;
};

}  // namespace sondrix::plotlib
