/*
 * Converts the text to the locale's 8-bit encoding and writes it through C stdio.
 */
#include "ui/widgets/console_line.h"

#include <cstdio>

namespace sondrix::ui {

void consoleLine(const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace sondrix::ui
