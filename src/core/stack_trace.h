#pragma once
// A captured call stack, kept as one text line per frame (innermost first).
// THREADING: a plain value; capture() is safe on any thread.
#include <QString>
#include <QStringList>

namespace sondrix::core {

class StackTrace {
public:
    StackTrace() = default;
    explicit StackTrace(QStringList frames) : frames_(std::move(frames)) {}

    // The stack of the caller; `skip` drops that many further innermost frames.
    static StackTrace capture(int skip = 0);

    const QStringList& frames() const { return frames_; }
    bool isEmpty() const { return frames_.isEmpty(); }
    // "#<index>   <frame>" lines joined by "\n".
    QString toString() const;

private:
    QStringList frames_;
};

}  // namespace sondrix::core
