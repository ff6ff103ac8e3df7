#pragma once
// Tells the desktop which entry and icon the windows belong to: the desktop file name (the window's
// application id on Wayland, the taskbar's grouping with the installed entry) and the window icon.
// THREADING: main thread only, after the application object exists.

namespace sondrix::app {

inline constexpr const char* kDesktopFileName = "com.tamsel.sondrix";

void identifyToDesktop();

}  // namespace sondrix::app
