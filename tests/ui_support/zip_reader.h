/*
 * Reads a whole zip archive into memory with libzip, one Entry per member in archive order, so
 * tests can compare names, contents, times and permissions.
 */
#pragma once
// The entries of a zip archive as the tests read them back.
#include <zip.h>

#include <ctime>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace sondrix::ui {

struct Entry {
    QString name;
    QByteArray content;
    time_t mtime = 0;
    zip_uint32_t mode = 0;
};

inline std::vector<Entry> readZip(const QString& path)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // A failed open is recorded as a test failure and gives an empty vector, the same value an
    // archive without entries gives.
    EXPECT_NE(archive, nullptr) << "libzip error " << error;
    std::vector<Entry> out;
    if (!archive) {
        return out;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        Entry e{QString::fromUtf8(st.name), QByteArray(static_cast<qsizetype>(st.size), '\0'), st.mtime, 0};
        zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(f, e.content.data(), st.size);
        zip_fclose(f);
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(i), 0, &opsys, &attributes);
        // Unix archives keep the file mode in the upper 16 bits; the mask drops the file type, so
        // 0100644 becomes 0644.
        e.mode = (attributes >> 16) & 0777;
        out.push_back(e);
    }
    zip_discard(archive);
    return out;
}

}  // namespace sondrix::ui
