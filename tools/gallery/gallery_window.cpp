/*
 * Collects data files and shows the chosen one in a data explorer beside the list. The list's
 * current row drives showFile, which uses it as an index into files_, so both must keep the same
 * order.
 */
#include "gallery/gallery_window.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QListWidget>
#include <QStackedWidget>

#include "plotlib/data_explorer/data_explorer.h"

namespace sondrix::gallery {

QStringList findDataFiles(const QString& path)
{
    const QStringList patterns = {QStringLiteral("*.h5"), QStringLiteral("*.hdf5"), QStringLiteral("*.nc"),
                                  QStringLiteral("*.nc4"), QStringLiteral("*.cache")};
    const QFileInfo info(path);
    // A path that names a file is returned without consulting the patterns.
    if (info.isFile()) {
        return {info.absoluteFilePath()};
    }
    QStringList files;
    QDirIterator it(path, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    files.sort();
    return files;
}

GalleryWindow::GalleryWindow(QStringList files, QWidget* parent)
    : QSplitter(parent), files_(std::move(files)), list_(new QListWidget(this)), stack_(new QStackedWidget(this))
{
    for (const QString& file : files_) {
        list_->addItem(QFileInfo(file).fileName());
    }
    list_->setMaximumWidth(260);
    addWidget(list_);
    addWidget(stack_);
    // Connected before row 0 is selected below, so that selection itself shows the first file.
    connect(list_, &QListWidget::currentRowChanged, this, &GalleryWindow::showFile);
    setStretchFactor(1, 1);
    if (!files_.isEmpty()) {
        list_->setCurrentRow(0);
    }
}

void GalleryWindow::showFile(int row)
{
    // Deleting the widget also takes it out of the stack. The pointer is cleared because the
    // return below would otherwise leave it dangling for the next call.
    delete explorer_;
    explorer_ = nullptr;
    // The row is -1 when nothing is selected.
    if (row < 0 || row >= files_.size()) {
        return;
    }
    const QString path = files_.at(row);
    plotlib::ExplorerFile file{QStringLiteral("00000000-0000-4000-8000-000000000000"),
                               QStringLiteral("gallery-") + QString::number(row) + QStringLiteral("_1"), path,
                               QFileInfo(path).fileName().toHtmlEscaped()};
    explorer_ = new plotlib::DataExplorer(file);
    stack_->addWidget(explorer_);
    stack_->setCurrentWidget(explorer_);
}

}  // namespace sondrix::gallery
