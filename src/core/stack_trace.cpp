/*
 * Captures the calling thread's stack as raw addresses, turns them into text lines with demangled
 * C++ names where there are some, and numbers the lines when they are printed.
 */
#include "core/stack_trace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace sondrix::core {

namespace {
// backtrace_symbols gives "module(mangled+0x1f) [0xaddr]"; show the demangled name where there is one.
QString readableFrame(const char* raw)
{
    const QString text = QString::fromLocal8Bit(raw);
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype plus = text.indexOf(QLatin1Char('+'), open);
    const qsizetype close = text.indexOf(QLatin1Char(')'), open);
    // "prog(+0x1f) [0x4011f]" has its plus right after the bracket, so there is no name to
    // demangle and the text is returned unchanged, as is a frame without brackets.
    if (open < 0 || close < 0 || plus < 0 || plus > close || plus == open + 1) {
        return text;
    }
    const QByteArray mangled = text.mid(open + 1, plus - open - 1).toLocal8Bit();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status), &std::free);
    const QString name =
        (status == 0 && demangled) ? QString::fromLocal8Bit(demangled.get()) : QString::fromLocal8Bit(mangled);
    return name + QStringLiteral(" (") + text.left(open) + QLatin1Char(')');
}
}  // namespace

StackTrace StackTrace::capture(int skip)
{
    constexpr int maxFrames = 64;
    void* addresses[maxFrames];
    const int count = backtrace(addresses, maxFrames);
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(addresses, count), &std::free);
    QStringList frames;
    if (!symbols) {
        return StackTrace(frames);
    }
    // Frame 0 is capture() itself, so the list starts with the caller; skip 1 starts it at index
    // 2. A stack deeper than 64 frames loses its outermost ones.
    for (int i = 1 + skip; i < count; ++i) {
        frames << readableFrame(symbols.get()[i]);
    }
    return StackTrace(frames);
}

QString StackTrace::toString() const
{
    QStringList lines;
    lines.reserve(frames_.size());
    for (qsizetype i = 0; i < frames_.size(); ++i) {
        lines << QStringLiteral("#%1   %2").arg(i).arg(frames_[i]);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace sondrix::core
