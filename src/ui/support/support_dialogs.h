#pragma once
// The dialogs behind the options menu. About, updates, report and settings are still placeholders that name
// themselves; openFileExplorer is real.
// THREADING: main thread only (widgets).
#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace sondrix::ui {

// Each opens its dialog over `context` and returns at once.
void showAboutDialog(QWidget* context);
void showUpdatesDialog(QWidget* context);
void showReportDialog(QWidget* context);
// Completes when the dialog closes.
QCoro::Task<> showSettingsDialog(QWidget* context);
// Opens "file://<path>" with the system's opener; fails with "Could not open the file explorer.".
QCoro::Task<> openFileExplorer(QString path);

}  // namespace sondrix::ui
