// The image gallery's first screen: a dataset of many large photos, a window that shows a few rows. Only
// the tiles in view are made and each is decoded at its shown size, so the time stays that of a screenful
// whatever the number of files. Counters: tiles made, decoded pixels of one tile against the file's.
#include <chrono>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "browser/file_db.h"
#include "ui/viewers/image/image_gallery_viewer.h"

namespace {

using sondrix::ui::viewers::ImageGallery;
using sondrix::ui::viewers::ImageGalleryItem;

constexpr QSize kPhoto(3000, 2000);

const QString& photo()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QImage image(kPhoto, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                line[x] = qRgb(x % 256, y % 256, (x + y) % 256);
            }
        }
        const QString p = dir.filePath(QStringLiteral("photo.jpg"));
        image.save(p, "JPEG", 90);
        return p;
    }();
    return path;
}

sondrix::browser::FileList versions(int count)
{
    sondrix::browser::FileList files;
    for (int i = 0; i < count; ++i) {
        sondrix::localdb::File row;
        row.uuid = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        row.versionId = 1;
        row.name = QStringLiteral("photo %1").arg(i);
        row.filename = QStringLiteral("photo.jpg");
        row.localPath = photo();
        row.status = sondrix::localdb::FileStatus::complete;
        files.push_back(sondrix::browser::FileDB::fromLocalFile(row, {}));
    }
    return files;
}

bool settled(const ImageGallery& gallery)
{
    const auto tiles = gallery.tiles();
    if (tiles.isEmpty()) {
        return false;
    }
    for (ImageGalleryItem* t : tiles) {
        if (t->state() == ImageGalleryItem::State::loading || t->state() == ImageGalleryItem::State::decoding) {
            return false;
        }
    }
    return true;
}

void galleryFirstScreen(benchmark::State& state)
{
    const auto files = versions(static_cast<int>(state.range(0)));
    qsizetype tiles = 0;
    qint64 decodedPixels = 0;
    for (auto _ : state) {
        ImageGallery gallery(files, {});
        gallery.resize(1280, 800);
        gallery.show();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!settled(gallery) && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const auto made = gallery.tiles();
        tiles = made.size();
        decodedPixels = made.isEmpty() ? 0 : qint64(made.front()->image().width()) * made.front()->image().height();
    }
    state.counters["tiles"] = static_cast<double>(tiles);
    state.counters["decoded_px_per_tile"] = static_cast<double>(decodedPixels);
    state.counters["file_px"] = static_cast<double>(qint64(kPhoto.width()) * kPhoto.height());
}

}  // namespace

BENCHMARK(galleryFirstScreen)
    ->Name("BM_GalleryFirstScreen")
    ->Arg(50)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    // The settings the gallery reads live under HOME: a private one.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
