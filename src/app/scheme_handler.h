#pragma once
// Makes this program the desktop's handler of "sondrix" links on Linux: a desktop entry in the user's
// applications folder ($XDG_DATA_HOME/applications) that starts the program with the link as its argument,
// registered as the scheme's default handler through xdg-mime. A link opened anywhere (xdg-open, a browser)
// then starts the program, which hands the link to the running instance through the single-instance channel.
// THREADING: main thread only.
#include <functional>

#include <QObject>
#include <QString>

namespace sondrix::app {

inline constexpr const char* kSchemeHandlerEntryName = "com.tamsel.sondrix.desktop";
inline constexpr const char* kSchemeMimeType = "x-scheme-handler/sondrix";

// One argument of an Exec line, quoted as desktop entries require when it holds a reserved character, and
// with "%" doubled; empty when it cannot be written there at all (a control character such as a line break).
QString desktopEntryArgument(const QString& argument);
// The whole entry for `executable`; empty when the path cannot be written into an Exec line.
QString schemeHandlerEntry(const QString& executable);
// $XDG_DATA_HOME/applications, or ~/.local/share/applications when the variable is unset or not absolute.
QString userApplicationsFolder();

// Writes the entry when it is missing or differs (never following a symbolic link in its place), then runs
// `xdg-mime default <entry> x-scheme-handler/sondrix` without a shell. `done` gets an empty text on success
// or what failed (also when xdg-mime is not installed). Returns at once; the program runs in the background.
void registerSchemeHandler(const QString& executable, std::function<void(const QString& problem)> done,
                           QObject* context);

}  // namespace sondrix::app
