#pragma once
// Small image and data files written into the test's own folder, and file versions that point at them.
#include <memory>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include "browser/dataset_db.h"
#include "browser/file_db.h"

namespace sondrix::ui::viewers::testing {

inline QString writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    return path;
}

// A `size` image, left half red and right half blue, saved in `format`.
inline QString writeImage(const QString& path, QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width() / 2; ++x) {
            image.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    EXPECT_TRUE(image.save(path, format)) << path.toStdString() << " as " << format;
    return path;
}

// A version known only locally, complete at `path` (none: a version without any copy).
inline std::shared_ptr<browser::FileDB> localVersion(const QString& name, const std::optional<QString>& path)
{
    localdb::File row;
    row.uuid = QStringLiteral("1f0e2d3c-4b5a-6978-8a9b-0c1d2e3f4a5b");
    row.versionId = 1;
    row.name = name;
    row.filename = name;
    if (path) {
        row.localPath = *path;
        row.status = localdb::FileStatus::complete;
        row.size = QFileInfo(*path).size();
    }
    auto file = browser::FileDB::fromLocalFile(row, {});
    if (!path) {
        file->localFile.reset();
    }
    return file;
}

}  // namespace sondrix::ui::viewers::testing
