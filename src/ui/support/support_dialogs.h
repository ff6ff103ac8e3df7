#pragma once
// The dialogs behind the options menu. Report and settings are still placeholders that name themselves.
// THREADING: main thread only (widgets).
#include <QCoro/QCoroTask>
#include <QString>

#include "ui/support/about_dialogs.h"
#include "ui/support/updates_dialog.h"

class QWidget;

namespace sondrix::ui {

// Each opens its dialog over `context` and returns at once.
void showReportDialog(QWidget* context);
// Completes when the dialog closes.
QCoro::Task<> showSettingsDialog(QWidget* context);
// Opens "file://<path>" with the system's opener; fails with "Could not open the file explorer.".
QCoro::Task<> openFileExplorer(QString path);

}  // namespace sondrix::ui
