#pragma once
// The web view and PDF viewer as a plugin: the program opens this library when it first shows an HTML, SVG
// or PDF file, so that start-up neither loads the web engine and the PDF library nor sets up OpenGL.
// Only types of the layers below cross the boundary; the plugin resolves everything else of ours
// (the logger, the settings) against the program that opened it, so it shares the program's state.
// THREADING: main thread only.
#include <functional>

#include <QString>

#include "ui/viewers/file_visualizer.h"

namespace sondrix::webviewers {

// The plugin's file name stem and its one exported function.
inline constexpr char kPluginName[] = "sondrix_webviewers_plugin";
inline constexpr char kPluginEntry[] = "sondrixWebViewersEntry";

struct PluginViewers {
    ui::viewers::ViewerFactory html;
    ui::viewers::ViewerFactory pdf;
};

// Sets the engine's switches, registers the page scheme, routes the web views' dataset links to `openDeepLink` and
// fills in the factories. Call it once, before the first view is made.
using PluginEntry = void (*)(std::function<void(const QString& deepLink)> openDeepLink, PluginViewers& viewers);

}  // namespace sondrix::webviewers
