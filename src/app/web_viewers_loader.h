#pragma once
// The HTML/SVG and PDF viewers of the viewer dispatch, opened from their plugin on first use.
// THREADING: main thread only.
#include <functional>

#include <QString>
#include <QStringList>

namespace sondrix::app {

// Where the plugin is looked for, in order: next to the program, then its private library folder relative to
// it (as installed, e.g. "../lib/sondrix"). Both are absolute paths derived from the executable.
QStringList webViewerPluginFolders();

// Installs the viewer factories; the plugin (the first found in `folders`, relative ones ignored) is opened
// when the first HTML, SVG or PDF file is shown. Without it those files show why they cannot be shown.
void installWebViewers(std::function<void(const QString& deepLink)> openDeepLink,
                       QStringList folders = webViewerPluginFolders());

}  // namespace sondrix::app
