// The widget gallery: shows the data explorer on the data files under a folder (the stand-in server's data
// folder, for example) or on one file.  Usage: gallery <folder or file>
#include <cstdio>

#include <QApplication>
#include <QCoro/QCoroTask>

#include "gallery/gallery_window.h"
#include "plotengine/state_storage/plot_state_store.h"
#include "plotengine/storage/init_storage.h"

namespace {

QCoro::Task<> start(QString path, std::unique_ptr<sondrix::gallery::GalleryWindow>& window)
{
    const QString folder = sondrix::plotengine::PlotStateStore::defaultFolder();
    try {
        co_await sondrix::plotengine::initStorage(folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gallery: cannot open the plot-state store: %s\n", e.what());
        QApplication::exit(1);
        co_return;
    }
    const QStringList files = sondrix::gallery::findDataFiles(path);
    if (files.isEmpty()) {
        std::fprintf(stderr, "gallery: no HDF5 or NetCDF4 files under %s\n", qPrintable(path));
    }
    window = std::make_unique<sondrix::gallery::GalleryWindow>(files);
    window->setWindowTitle(QStringLiteral("Sondrix gallery: ") + path);
    window->resize(1400, 900);
    window->show();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: gallery <folder or file>\n");
        return 2;
    }
    std::unique_ptr<sondrix::gallery::GalleryWindow> window;
    start(args.at(1), window);
    const int code = QApplication::exec();
    window.reset();
    return code;
}
