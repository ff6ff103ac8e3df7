#pragma once
// Options that answer on the terminal and end the program before anything else starts (no window, no
// application object, no files touched).
// THREADING: main thread only.
#include <optional>

#include <QString>

namespace sondrix::app {

// "Sondrix " and the version text, as the About dialog shows the version.
QString versionLine();

// When the arguments ask for the version ("--version"), prints versionLine() and returns the exit code;
// otherwise nothing is printed and the program starts.
std::optional<int> answerInformationOptions(int argc, const char* const* argv);

}  // namespace sondrix::app
