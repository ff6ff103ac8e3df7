#pragma once
// Makes this program the desktop's handler of "sondrix" links on Linux: a desktop entry in the user's
// applications folder ($XDG_DATA_HOME/applications) that starts the program with the link as its argument,
// registered as the scheme's default handler through xdg-mime. A link opened anywhere (xdg-open, a browser)
// then starts the program, which hands the link to the running instance through the single-instance channel.
// THREADING: main thread only.
#include <functional>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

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

// The system's data folders ($XDG_DATA_DIRS, absolute entries only; /usr/local/share and /usr/share when
// unset), where installed programs keep their desktop entries.
QStringList systemDataFolders();
// This program's installed desktop entry (a package's) under the system's data folders; empty when none.
QString installedSchemeHandlerEntry();
// Whether `text` is an entry this program wrote into the user's folder (not one the user made).
bool isOwnSchemeHandlerEntry(const QByteArray& text);

// An installed entry owns the scheme: then the program's own per-user entry is removed (it would hide the
// installed one of the same name) and nothing else happens. Otherwise, when `xdg-mime query default` names
// another entry that exists (an installed program, or the user's choice), that one is left in charge.
// Otherwise writes the entry when it is missing or differs (never following a symbolic link in its place),
// then runs `xdg-mime default <entry> x-scheme-handler/sondrix`; xdg-mime runs without a shell. `done` gets
// an empty text on success or what failed (also when xdg-mime is not installed). Returns at once; the
// programs run in the background.
void registerSchemeHandler(const QString& executable, std::function<void(const QString& problem)> done,
                           QObject* context);

}  // namespace sondrix::app
