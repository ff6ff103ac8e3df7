// The sample files as a reader meets them: real HDF5 and NetCDF4 layouts with dimension scales and live
// markers, a growing file whose every served snapshot opens in single-writer/multiple-reader mode, and
// the sample datasets of the program.
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <hdf5.h>

#include "devserver/sample_data.h"
#include "devserver/sample_files.h"
#include "server_fixture.h"

namespace sondrix::devserver::testing {
namespace {

// Read side of the tests, through the HDF5 C API.
class H5Reader {
public:
    // A failed open does not throw: H5Fopen returns a negative id, which file_ keeps and ok()
    // reports, so tests assert ok() before they read. The swmr flag asks HDF5 to accept a file
    // still marked as being written by a single-writer/multiple-reader writer, which a plain
    // read-only open can refuse.
    explicit H5Reader(const QString& path, bool swmr = false)
    {
        file_ =
            H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDONLY | (swmr ? H5F_ACC_SWMR_READ : 0u), H5P_DEFAULT);
    }
    ~H5Reader()
    {
        if (file_ >= 0) {
            H5Fclose(file_);
        }
    }
    // file_ has one owner; a copy would close the same id a second time in its destructor.
    H5Reader(const H5Reader&) = delete;
    H5Reader& operator=(const H5Reader&) = delete;

    bool ok() const { return file_ >= 0; }
    // Reads the rank first to size the vector, then fills it with the current extents. A dataset
    // that cannot be opened gives an empty vector, while one with no rows yet gives {0}, so tests
    // can tell missing from empty.
    std::vector<hsize_t> dims(const char* dataset) const
    {
        const hid_t set = H5Dopen2(file_, dataset, H5P_DEFAULT);
        if (set < 0) {
            return {};
        }
        const hid_t space = H5Dget_space(set);
        std::vector<hsize_t> out(H5Sget_simple_extent_ndims(space));
        H5Sget_simple_extent_dims(space, out.data(), nullptr);
        H5Sclose(space);
        H5Dclose(set);
        return out;
    }
    // H5Aexists_by_name returns a positive value for present, zero for absent and a negative one
    // for an error such as an unknown object; the comparison counts errors as absent.
    bool hasAttribute(const char* object, const char* name) const
    {
        return H5Aexists_by_name(file_, object, name, H5P_DEFAULT) > 0;
    }
    // Reads the attribute in its own stored type, so it expects a fixed-length string: the type's
    // size is then the number of bytes to read. The result is cut at the first NUL, which drops
    // any padding; without a NUL, find() gives npos and the whole buffer is kept.
    std::string text(const char* object, const char* name) const
    {
        const hid_t attr = H5Aopen_by_name(file_, object, name, H5P_DEFAULT, H5P_DEFAULT);
        if (attr < 0) {
            return "<missing>";
        }
        const hid_t type = H5Aget_type(attr);
        std::string value(H5Tget_size(type), '\0');
        H5Aread(attr, type, value.data());
        H5Tclose(type);
        H5Aclose(attr);
        return value.substr(0, value.find('\0'));
    }
    // HDF5 converts the stored integer type to long long while reading, so tests need not know its
    // width. A scalar attribute counts as one point and gives one element; a missing attribute
    // gives an empty vector.
    std::vector<long long> ints(const char* object, const char* name) const
    {
        const hid_t attr = H5Aopen_by_name(file_, object, name, H5P_DEFAULT, H5P_DEFAULT);
        if (attr < 0) {
            return {};
        }
        const hid_t space = H5Aget_space(attr);
        std::vector<long long> out(H5Sget_simple_extent_npoints(space));
        H5Aread(attr, H5T_NATIVE_LLONG, out.data());
        H5Sclose(space);
        H5Aclose(attr);
        return out;
    }
    // Returns the whole dataset as one flat list, the last dimension varying fastest, converted to
    // double by HDF5. Unlike dims(), it expects the dataset to exist.
    std::vector<double> doubles(const char* dataset) const
    {
        const hid_t set = H5Dopen2(file_, dataset, H5P_DEFAULT);
        const hid_t space = H5Dget_space(set);
        std::vector<double> out(H5Sget_simple_extent_npoints(space));
        H5Dread(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, out.data());
        H5Sclose(space);
        H5Dclose(set);
        return out;
    }
    // Lists the field names in the order the type declares them; a dataset whose type is not a
    // compound gives an empty list.
    std::vector<std::string> compoundMembers(const char* dataset) const
    {
        const hid_t set = H5Dopen2(file_, dataset, H5P_DEFAULT);
        const hid_t type = H5Dget_type(set);
        std::vector<std::string> out;
        if (H5Tget_class(type) == H5T_COMPOUND) {
            for (int i = 0; i < H5Tget_nmembers(type); ++i) {
                char* name = H5Tget_member_name(type, unsigned(i));
                out.emplace_back(name);
                // HDF5 allocated the name, so it goes back through the library's own free
                // function; emplace_back has already copied it.
                H5free_memory(name);
            }
        }
        H5Tclose(type);
        H5Dclose(set);
        return out;
    }

private:
    // Negative means no open file, the same convention HDF5 uses for failed ids, so the destructor
    // skips the close.
    hid_t file_ = -1;
};

using Dims = std::vector<hsize_t>;

// GoogleTest builds a new fixture for each test, so each one starts with its own empty folder,
// removed again with dir_.
class SampleFilesTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir_;
};

TEST_F(SampleFilesTest, SweepHasAScaleAndAJoinedTrace)
{
    writeSweepFile(path("sweep.h5"));
    const H5Reader r(path("sweep.h5"));
    ASSERT_TRUE(r.ok());
    // The braces make a list with the single extent 501; parentheses would make 501 zeros.
    EXPECT_EQ(r.dims("/frequency"), Dims{501});
    EXPECT_EQ(r.dims("/amplitude"), Dims{501});
    EXPECT_EQ(r.text("/amplitude", "units"), "V");
    // Attaching a scale leaves DIMENSION_LIST on the data, while CLASS marks the scale dataset
    // itself. Checking both sides shows that /amplitude is really linked to an axis.
    EXPECT_TRUE(r.hasAttribute("/amplitude", "DIMENSION_LIST"));
    EXPECT_EQ(r.text("/frequency", "CLASS"), "DIMENSION_SCALE");
    EXPECT_EQ(r.text("/phase", "__join_plot"), "/amplitude");
    const std::vector<double> amplitude = r.doubles("/amplitude");
    EXPECT_LT(*std::min_element(amplitude.begin(), amplitude.end()), 0.3);  // the resonance dip is there
}

TEST_F(SampleFilesTest, MapHasTwoScalesAndAGroup)
{
    writeMapFile(path("map.nc"));
    const H5Reader r(path("map.nc"));
    ASSERT_TRUE(r.ok());
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(r.dims("/intensity"), (Dims{48, 64}));
    EXPECT_TRUE(r.hasAttribute("/intensity", "DIMENSION_LIST"));
    // The netCDF-4 library writes this attribute on the root group, which sets such a file apart
    // from plain HDF5.
    EXPECT_TRUE(r.hasAttribute("/", "_NCProperties"));
    // One gain value for each of the 64 columns of /intensity, its second dimension.
    EXPECT_EQ(r.dims("/calibration/gain"), Dims{64});
    EXPECT_EQ(r.text("/intensity", "long_name"), "Detector intensity");
}

TEST_F(SampleFilesTest, ComplexDataIsRealAndImaginaryPairs)
{
    writeComplexFile(path("complex.h5"));
    const H5Reader r(path("complex.h5"));
    ASSERT_TRUE(r.ok());
    // This is the layout h5py uses for complex numbers. The comparison also fixes the order, real
    // part first.
    EXPECT_EQ(r.compoundMembers("/response"), (std::vector<std::string>{"r", "i"}));
    EXPECT_EQ(r.dims("/response"), Dims{256});
}

TEST_F(SampleFilesTest, ImageAndReportAreRealFiles)
{
    writePngFile(path("a.png"));
    writePngFile(path("b.png"), 1);
    const QImage image(path("a.png"));
    // An image that cannot be decoded is null and has size 0x0, so this also checks that the PNG
    // is readable.
    EXPECT_EQ(image.size(), QSize(320, 200));
    EXPECT_NE(image, QImage(path("b.png")));
    writePdfFile(path("r.pdf"));
    QFile pdf(path("r.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    // The header opens a PDF and the %%EOF marker closes it, so finding both speaks against a
    // truncated file.
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.contains("%%EOF"));
}

TEST_F(SampleFilesTest, WriteFailureIsReported)
{
    // The parent folder does not exist, so the file cannot be created, and the failure must
    // surface as an exception.
    EXPECT_THROW(writeSweepFile(path("missing-folder/sweep.h5")), SampleFileError);
}

// A copy of the file as it is now, as a download would take it.
QString snapshot(const QString& from, const QString& to)
{
    // QFile::copy refuses to overwrite, so an earlier snapshot of the same name has to go first.
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(from, to));
    return to;
}

TEST_F(SampleFilesTest, GrowingFileShowsItsProgressToReaders)
{
    LiveFileWriter writer(path("live.h5"), 25);
    {
        const H5Reader r(snapshot(path("live.h5"), path("s0.h5")), true);
        ASSERT_TRUE(r.ok());
        // The datasets exist before the first row is written: {0} is an extent of zero rows, not
        // the empty result for a missing dataset.
        EXPECT_EQ(r.dims("/signal"), Dims{0});
        EXPECT_EQ(r.text("/signal", "completed"), "FALSE");
        EXPECT_EQ(r.ints("/signal", "__cursor"), std::vector<long long>{0});
    }
    // step() returns true while rows are still to come. With a limit of 25, three steps of 10
    // reach 10, 20 and 25 rows and return true, true and false.
    ASSERT_TRUE(writer.step(10));
    {
        const H5Reader r(snapshot(path("live.h5"), path("s1.h5")), true);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.dims("/signal"), Dims{10});
        // Only the first dimension grows; each row of /spectrum keeps its 32 values, and __shape
        // has to repeat the real extent.
        EXPECT_EQ(r.dims("/spectrum"), (Dims{10, 32}));
        EXPECT_EQ(r.ints("/spectrum", "__shape"), (std::vector<long long>{10, 32}));
        EXPECT_EQ(r.ints("/time", "__cursor"), std::vector<long long>{10});
        const std::vector<double> t = r.doubles("/time");
        EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
        EXPECT_TRUE(r.hasAttribute("/signal", "DIMENSION_LIST"));
    }
    EXPECT_TRUE(writer.step(10));
    EXPECT_FALSE(writer.step(10));  // capped at 25 rows, then complete
    EXPECT_TRUE(writer.isComplete());
    EXPECT_EQ(writer.rows(), 25);
    const H5Reader r(path("live.h5"), true);  // closed by the writer: the original opens too
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.dims("/signal"), Dims{25});
    EXPECT_EQ(r.text("/signal", "completed"), "TRUE");
    EXPECT_EQ(r.ints("/signal", "__shape"), std::vector<long long>{25});
    // Stepping a complete file is allowed and simply reports that nothing is left.
    EXPECT_FALSE(writer.step(1));
}

TEST_F(SampleFilesTest, GrowingFileKeepsGrowingOnItsTimer)
{
    // The limit is far beyond the 9 rows awaited below: at 3 rows per tick it takes 334 ticks to
    // reach.
    LiveFileWriter writer(path("timed.h5"), 1000);
    int grown = 0;
    QObject::connect(&writer, &LiveFileWriter::grew, [&](int rows) { grown = rows; });
    writer.start(std::chrono::milliseconds(10), 3);
    EXPECT_TRUE(sondrix::testing::waitUntil([&] { return grown >= 9; }));
    // grew carries the total row count, so after whole ticks of 3 rows it is a multiple of 3, such
    // as 9 or 12, however many ticks ran before the wait ended.
    EXPECT_EQ(grown % 3, 0);
}

class SampleDataTest : public ServerTest {
protected:
    QTemporaryDir dir_;
};

TEST_F(SampleDataTest, DatasetsServeTheirFilesWithMatchingChecksums)
{
    SampleDataOptions options;
    // Without the timer the live file grows only when a test calls step(), so row counts and sizes
    // are predictable.
    options.startLive = false;
    const auto writer = installSampleData(server(), dir_.path(), options);
    const QByteArray token = tokenFor(seed::kAlice);
    const Json found =
        sendJson("POST", "/api/v2/datasets/search/?offset=0&limit=20", Json{{"search_query", "spectroscopy"}}, token)
            .json();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0]["files"].size(), 3u);
    for (const Json& file : found[0]["files"]) {
        const QByteArray link = QByteArray::fromStdString(file["S3_link"].get<std::string>());
        // Links are absolute, but get() puts the base URL in front of its target, so that part is
        // cut off here. The empty token sends the request without an Authorization header.
        const Reply content = get(link.mid(server().baseUrl().size()), {});
        ASSERT_EQ(content.status, 200) << file["filename"];
        EXPECT_EQ(content.body.size(), file["size"].get<qint64>());
        // The served bytes are compared with the record's own size and checksum, so a record that
        // drifts from its file fails here.
        EXPECT_EQ(QCryptographicHash::hash(content.body, QCryptographicHash::Md5).toHex().toStdString(),
                  file["md5_checksum"]);
    }
    const QStringList types{QStringLiteral("HDF5"), QStringLiteral("HDF5_NETCDF"), QStringLiteral("JSON"),
                            QStringLiteral("TEXT"), QStringLiteral("UNKNOWN")};
    // Looks through the server's whole state, not just the dataset found above, since the types
    // are spread over the sample datasets.
    for (const QString& type : types) {
        EXPECT_TRUE(std::any_of(state().files.begin(), state().files.end(), [&](const FileVersion& f) {
            return f.type == type;
        })) << type.toStdString();
    }
}

TEST_F(SampleDataTest, TheLiveFileIsServedAsItGrows)
{
    SampleDataOptions options;
    options.startLive = false;
    const auto writer = installSampleData(server(), dir_.path(), options);
    const QByteArray token = tokenFor(seed::kAlice);
    const QByteArray read = "/api/v2/file/read/?uuid=" + kLiveFileUuid.toUtf8() + "&version_id=1";
    // Fetches the record anew on each call, because the size it states changes with the file, then
    // saves the body to disk, since H5Reader opens paths. The local QFile closes on return, so the
    // data is flushed before a reader opens it.
    auto download = [&](const char* name) {
        const Json record = get(read, token).json()[0];
        const QByteArray link = QByteArray::fromStdString(record["S3_link"].get<std::string>());
        const Reply content = get(link.mid(server().baseUrl().size()), {});
        EXPECT_EQ(content.body.size(), record["size"].get<qint64>());
        EXPECT_TRUE(record["md5_checksum"].is_null());  // not known while it grows
        // The ETag is the MD5 of the bytes just sent, in double quotes, even though the record
        // itself has no checksum.
        EXPECT_EQ(content.header("ETag"),
                  '"' + QCryptographicHash::hash(content.body, QCryptographicHash::Md5).toHex() + '"');
        const QString to = dir_.filePath(QString::fromLatin1(name));
        QFile file(to);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.body);
        return to;
    };
    const Micros before = state().dataset(kLiveDatasetUuid)->modified;
    writer->step(40);
    // The fake clock stands still unless moved, so this second gives the next step a later time
    // for the strict comparison below.
    clock_.advance(std::chrono::seconds(1));
    writer->step(40);
    EXPECT_GT(state().dataset(kLiveDatasetUuid)->modified, before);
    {
        const H5Reader r(download("first.h5"), true);
        ASSERT_TRUE(r.ok());
        // Two steps of 40 rows; the 300 added further down bring the total to 380.
        EXPECT_EQ(r.dims("/signal"), Dims{80});
    }
    writer->step(300);  // past the first chunks
    const H5Reader r(download("second.h5"), true);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.dims("/signal"), Dims{380});
    EXPECT_EQ(r.ints("/signal", "__cursor"), std::vector<long long>{380});
}

}  // namespace
}  // namespace sondrix::devserver::testing
