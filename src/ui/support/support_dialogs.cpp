#include "ui/support/support_dialogs.h"

#include <stdexcept>

#include <QCoro/QCoroSignal>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

namespace sondrix::ui {

namespace {

QMessageBox* placeholderDialog(QWidget* context, const QString& name, const QString& title)
{
    auto* box = new QMessageBox(context);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->open();
    return box;
}

}  // namespace

void showReportDialog(QWidget* context)
{
    placeholderDialog(context, QStringLiteral("ReportDialog"), QStringLiteral("Report a Bug or Suggest an Idea"));
}

QCoro::Task<> showSettingsDialog(QWidget* context)
{
    QPointer<QMessageBox> box =
        placeholderDialog(context, QStringLiteral("SettingsDialog"), QStringLiteral("Settings"));
    co_await qCoro(box.data(), &QDialog::finished);
}

QCoro::Task<> openFileExplorer(QString path)
{
    if (!QDesktopServices::openUrl(QUrl(QStringLiteral("file://") + path))) {
        throw std::runtime_error("Could not open the file explorer.");
    }
    co_return;
}

}  // namespace sondrix::ui
