#pragma once
// The plain lines the screens write to standard output for whoever started the program (scripts, logs).
// THREADING: main thread only.
#include <QString>

namespace sondrix::ui {

// One plain line on standard output, flushed at once.
void consoleLine(const QString& line);

}  // namespace sondrix::ui
