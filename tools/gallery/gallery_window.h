#pragma once
// The gallery's window: the data files found under a folder on the left, the data explorer of the chosen
// one on the right. One explorer at a time: choosing another file disposes of the shown one's plots.
// THREADING: main thread only.
#include <QSplitter>
#include <QStringList>

class QListWidget;
class QStackedWidget;

namespace sondrix::gallery {

// The HDF5 and NetCDF4 files under `path` (the path itself when it is such a file), sorted.
QStringList findDataFiles(const QString& path);

class GalleryWindow : public QSplitter {
    Q_OBJECT
public:
    explicit GalleryWindow(QStringList files, QWidget* parent = nullptr);
    void showFile(int row);

private:
    QStringList files_;
    QListWidget* list_;
    QStackedWidget* stack_;
    QWidget* explorer_ = nullptr;
};

}  // namespace sondrix::gallery
