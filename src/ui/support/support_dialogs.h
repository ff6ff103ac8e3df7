#pragma once
// The dialogs behind the options menu.
// THREADING: main thread only (widgets).
#include <QCoro/QCoroTask>
#include <QString>

#include "ui/support/about_dialogs.h"
#include "ui/support/report_dialog.h"
#include "ui/support/settings_dialog.h"
#include "ui/support/updates_dialog.h"

class QWidget;

namespace sondrix::ui {

// Opens the modal settings dialog over `context`; completes when it closes. A click beside it cancels.
QCoro::Task<> showSettingsDialog(QWidget* context);
// Opens the folder with the system's opener; fails with "Could not open the file explorer.".
QCoro::Task<> openFileExplorer(QString path);

}  // namespace sondrix::ui
