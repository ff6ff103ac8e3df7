/*
 * Searches the raw arguments for the version option and prints a line joined from build constants,
 * so no application object is needed.
 */
#include "app/command_line.h"

#include <cstring>
#include <iostream>

#include "core/build_info.h"
#include "core/globals.h"

namespace sondrix::app {

QString versionLine()
{
    return QStringLiteral("Sondrix ") +
           core::composeVersionText(QString::fromUtf8(build::version), QString::fromUtf8(build::buildNumber));
}

std::optional<int> answerInformationOptions(int argc, const char* const* argv)
{
    // Starts at 1 because argv[0] is the program; the option counts at any position.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << versionLine().toStdString() << std::endl;
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace sondrix::app
