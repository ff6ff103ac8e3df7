// The widget gallery: shows the data explorer on the data files under a folder (the stand-in server's data
// folder, for example) or on one file, in the light or (with --dark) the dark theme.
// Usage: gallery [--dark] <folder or file>
#include <cstdio>

#include <QApplication>
#include <QCoro/QCoroTask>

#include "core/theme.h"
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
    QStringList args = QApplication::arguments();
    const bool dark = args.removeAll(QStringLiteral("--dark")) > 0;
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: gallery [--dark] <folder or file>\n");
        return 2;
    }
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(sondrix::core::buildTheme(dark).palette);
    std::unique_ptr<sondrix::gallery::GalleryWindow> window;
    start(args.at(1), window);
    const int code = QApplication::exec();
    window.reset();
    return code;
}
