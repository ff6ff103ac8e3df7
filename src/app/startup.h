#pragma once
// The steps of start-up that main runs in order, kept apart so that tests can run them in-process.
// THREADING: main thread only.
#include <chrono>

#include <QCoro/QCoroTask>
#include <QString>

class QMainWindow;

namespace sondrix::app {

// A start that failed (the plot-state store could not be opened) ends the process with this code.
inline constexpr int failedStartExitCode = 1;
inline constexpr std::chrono::milliseconds failedStartWait{5000};

// The plot-state store folder: the "user_data" path followed directly by "'hive_store/", which names the
// sibling folder "user_data'hive_store" (where earlier runs keep their plot states).
QString plotStateStoreFolder();

// Sets up both logs, logs the start and registers the native libraries' licences.
void setUpLogsAndLicenses();

// Opens the plot-state store in the folder. On failure logs the error with its stack trace and
// "exiting the app.", waits `failureWait` and returns false.
QCoro::Task<bool> openPlotStateStore(QString folder, std::chrono::milliseconds failureWait = failedStartWait);
// The same with plotStateStoreFolder(); a folder that cannot be made fails the same way.
QCoro::Task<bool> openPlotStateStore(std::chrono::milliseconds failureWait = failedStartWait);

// The window style (unified title and tool bar where the platform has one), then maximised and shown.
void configureWindow(QMainWindow& window);

}  // namespace sondrix::app
