/*
 * Fills a folder with sample files and registers them in a DevServer as datasets with file
 * versions. installSampleData drives the work: it claims the folder, writes the files and then
 * adds the records, in that order because a finished file is read back from disk to get its size,
 * digest and served content. One more dataset holds a file that a LiveFileWriter keeps extending;
 * its version points at the path on disk, and two signal connections carry the writer's progress
 * into the server's state. Times are counted back from the server's own clock.
 */
#include "devserver/sample_data.h"

#include <span>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "devserver/dev_server.h"
#include "devserver/seed_ids.h"

namespace sondrix::devserver {

namespace {
struct SampleFile {
    QString uuid;
    QString filename;
    QString type;
    // In microseconds: 60'000'000 puts a file one minute after its dataset. Entries that leave it
    // out get 0 and share the dataset's time.
    Micros after = 0;  // collected this long after its dataset
};

// The sizes and ranges quoted here are those writeMapFile uses (64 by 48, x from -1 to 1, y from
// -0.75 to 0.75), so a change there needs one here.
const QByteArray kReadme =
    "# Detector map\n\nA 64 by 48 scan of the detector with a calibration curve.\n\n"
    "- `map_2d.nc`: intensity over *x* and *y*\n- `detector.png`: the scan as an image\n\n"
    "| axis | range |\n|---|---|\n| x | -1 mm to 1 mm |\n| y | -0.75 mm to 0.75 mm |\n";
const QByteArray kMetadata =
    R"({"sample": "Q7", "fridge": {"name": "cryostat-A", "base_temperature_mK": 12.0},)"
    R"( "lines": [{"name": "drive", "attenuation_dB": 60}, {"name": "readout", "attenuation_dB": 40}],)"
    R"( "operators": ["alice", "carol"], "calibrated": true, "notes": null})";
const QByteArray kScript =
    "import h5py\nimport numpy as np\n\n\ndef resonance(path):\n    \"\"\"Frequency of the amplitude dip.\"\"\"\n"
    "    with h5py.File(path, 'r') as f:\n        freq = f['frequency'][:]\n        amp = f['amplitude'][:]\n"
    "    return freq[np.argmin(amp)]\n\n\nif __name__ == '__main__':\n    print(resonance('sweep_1d.h5'))\n";
const QByteArray kHtml =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Run summary</title></head><body>"
    "<h1>Run summary</h1><p>All <b>three</b> sweeps finished.</p><ul><li>sweep 1</li><li>sweep 2</li>"
    "<li>sweep 3</li></ul></body></html>\n";

constexpr Micros kHour = 3'600'000'000LL;

// Appends without looking for an earlier dataset of the same uuid, so a uuid should be added once
// per state. Creation and modification start at the collection time; for the live dataset
// followLiveFile then moves the modification time on.
void addSampleDataset(ServerState& state, const QString& uuid, const QString& name, const QString& description,
                      Micros collected, const QStringList& keywords, TextPairs attributes)
{
    Dataset d;
    d.uuid = uuid;
    d.name = name;
    d.description = description;
    d.creator = seed::kAlice;
    d.collected = collected;
    d.keywords = keywords;
    d.scopeUuid = seed::kLabScope;
    d.created = d.modified = collected;
    d.attributes = std::move(attributes);
    state.datasets.append(d);
}

// A version of a file in `root`: a finished one is served from memory with its digest, the live one from the
// disk as it grows.
void addSampleFile(ServerState& state, const QDir& root, const QString& datasetUuid, const SampleFile& sf,
                   Micros collected, bool live)
{
    const QString path = root.filePath(sf.filename);
    FileVersion f;
    f.uuid = sf.uuid;
    f.versionId = 1;
    f.name = sf.filename;
    f.filename = sf.filename;
    f.immutable = !live;
    f.fileGenerator = QStringLiteral("devserver");
    f.creator = seed::kAlice;
    f.collected = collected;
    f.type = sf.type;
    f.created = f.modified = collected;
    f.datasetUuid = datasetUuid;
    // The key under which a finished file's content goes into state.objects, for example
    // 77777777-0000-4000-8000-0000000000b1/1/sweep_1d.h5. The 1 in the middle repeats versionId.
    f.objectKey = QStringLiteral("%1/1/%2").arg(sf.uuid, sf.filename);
    f.status = QStringLiteral("secured");
    // A live version gets no size, digest or stored object here, since these would be out of date
    // after the next appended row.
    if (live) {
        f.diskPath = path;
    } else {
        QFile file(path);
        // Throwing here comes before the append at the end, so no version is listed whose content
        // could not be opened.
        if (!file.open(QIODevice::ReadOnly)) {
            throw SampleFileError("Failed to read " + path.toStdString());
        }
        const QByteArray content = file.readAll();
        f.size = content.size();
        f.md5 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
        f.etag = f.md5;
        state.objects.insert(f.objectKey, content);
    }
    state.files.append(f);
}

void addFinishedFiles(ServerState& state, const QDir& root, const QString& datasetUuid,
                      std::span<const SampleFile> files, Micros collected)
{
    for (const SampleFile& sf : files) {
        addSampleFile(state, root, datasetUuid, sf, collected + sf.after, false);
    }
}

// The names here must cover those in the tables of addRecordedDatasets, because addSampleFile
// opens each of them and throws if one is absent. live_cooldown.h5 is not in the list, as
// LiveFileWriter creates it.
void writeSampleFiles(const QDir& root)
{
    writeSweepFile(root.filePath(QStringLiteral("sweep_1d.h5")));
    writeComplexFile(root.filePath(QStringLiteral("complex_response.h5")));
    writeMapFile(root.filePath(QStringLiteral("map_2d.nc")));
    writeChannelsFile(root.filePath(QStringLiteral("channels.nc")));
    writeCoatingFile(root.filePath(QStringLiteral("coating.nc")));
    writePngFile(root.filePath(QStringLiteral("detector.png")));
    writePngFile(root.filePath(QStringLiteral("detector_2.png")), 1);
    writePdfFile(root.filePath(QStringLiteral("report.pdf")));
    writeTextFile(root.filePath(QStringLiteral("README.md")), kReadme);
    writeTextFile(root.filePath(QStringLiteral("metadata.json")), kMetadata);
    writeTextFile(root.filePath(QStringLiteral("analysis.py")), kScript);
    writeTextFile(root.filePath(QStringLiteral("summary.html")), kHtml);
}

// The three finished datasets, three, two and one day old, with their files.
void addRecordedDatasets(ServerState& state, const QDir& root, Micros now)
{
    const QString spectroscopy = QStringLiteral("66666666-0000-4000-8000-0000000000a1");
    const QString detector = QStringLiteral("66666666-0000-4000-8000-0000000000a2");
    const QString report = QStringLiteral("66666666-0000-4000-8000-0000000000a3");
    const Micros t0 = now - 72 * kHour;
    addSampleDataset(
        state, spectroscopy, QStringLiteral("Qubit spectroscopy"), QStringLiteral("Sweep and complex response"), t0,
        {QStringLiteral("spectroscopy"), QStringLiteral("Q7")},
        {{QStringLiteral("sample"), QStringLiteral("Q7")}, {QStringLiteral("setup"), QStringLiteral("cryostat-A")}});
    const SampleFile spectroscopyFiles[] = {
        {QStringLiteral("77777777-0000-4000-8000-0000000000b1"), QStringLiteral("sweep_1d.h5"), QStringLiteral("HDF5")},
        {QStringLiteral("77777777-0000-4000-8000-0000000000b2"), QStringLiteral("complex_response.h5"),
         QStringLiteral("HDF5"), 60'000'000},
        {QStringLiteral("77777777-0000-4000-8000-0000000000b3"), QStringLiteral("analysis.py"), QStringLiteral("TEXT")},
    };
    addFinishedFiles(state, root, spectroscopy, spectroscopyFiles, t0);

    const Micros t1 = now - 48 * kHour;
    addSampleDataset(
        state, detector, QStringLiteral("Detector map"), QStringLiteral("2-D scan with images"), t1,
        {QStringLiteral("map")},
        {{QStringLiteral("sample"), QStringLiteral("Q8")}, {QStringLiteral("setup"), QStringLiteral("cryostat-B")}});
    const SampleFile detectorFiles[] = {
        {QStringLiteral("77777777-0000-4000-8000-0000000000c1"), QStringLiteral("map_2d.nc"),
         QStringLiteral("HDF5_NETCDF")},
        {QStringLiteral("77777777-0000-4000-8000-0000000000c5"), QStringLiteral("channels.nc"),
         QStringLiteral("HDF5_NETCDF")},
        {QStringLiteral("77777777-0000-4000-8000-0000000000c6"), QStringLiteral("coating.nc"),
         QStringLiteral("HDF5_NETCDF")},
        {QStringLiteral("77777777-0000-4000-8000-0000000000c2"), QStringLiteral("detector.png"),
         QStringLiteral("UNKNOWN")},
        {QStringLiteral("77777777-0000-4000-8000-0000000000c3"), QStringLiteral("detector_2.png"),
         QStringLiteral("UNKNOWN")},
        {QStringLiteral("77777777-0000-4000-8000-0000000000c4"), QStringLiteral("README.md"), QStringLiteral("TEXT")},
    };
    addFinishedFiles(state, root, detector, detectorFiles, t1);

    const Micros t2 = now - 24 * kHour;
    addSampleDataset(state, report, QStringLiteral("Run report"), QStringLiteral("Report, metadata and summary"), t2,
                     {QStringLiteral("report")}, {{QStringLiteral("sample"), QStringLiteral("Q7")}});
    const SampleFile reportFiles[] = {
        {QStringLiteral("77777777-0000-4000-8000-0000000000d1"), QStringLiteral("report.pdf"),
         QStringLiteral("UNKNOWN")},
        {QStringLiteral("77777777-0000-4000-8000-0000000000d2"), QStringLiteral("metadata.json"),
         QStringLiteral("JSON")},
        {QStringLiteral("77777777-0000-4000-8000-0000000000d3"), QStringLiteral("summary.html"),
         QStringLiteral("UNKNOWN")},
    };
    addFinishedFiles(state, root, report, reportFiles, t2);
}

// The live version and its dataset are modified at every step of the writer, and immutable once it completed.
void followLiveFile(DevServer& server, const LiveFileWriter& writer)
{
    // The server is the context object, so Qt drops the connection when it is destroyed and the
    // captured reference is not used after that. The records are looked up anew at each step,
    // because a kept pointer could dangle once the lists change; a record that is gone is skipped.
    QObject::connect(&writer, &LiveFileWriter::grew, &server, [&server](int) {
        const Micros at = server.nowMicros();
        if (FileVersion* f = server.state().file(kLiveFileUuid, 1)) {
            f->modified = at;
        }
        if (Dataset* d = server.state().dataset(kLiveDatasetUuid)) {
            d->modified = at;
        }
    });
    // On a last step that adds rows, grew arrives before completed, so the modification time is
    // already set. Just the flag changes here: diskPath stays as it is, and size and digest are
    // not filled in.
    QObject::connect(&writer, &LiveFileWriter::completed, &server, [&server]() {
        if (FileVersion* f = server.state().file(kLiveFileUuid, 1)) {
            f->immutable = true;
        }
    });
}
}  // namespace

void claimDataFolder(const QString& dir)
{
    const QFileInfo info(dir);
    // exists() follows links and is false for a link whose target is gone. The second test brings
    // such a link into this branch, where isDir() is false and it is refused, rather than on to
    // mkpath. A link to an existing folder passes.
    if (info.exists() || info.isSymLink()) {
        if (!info.isDir()) {
            throw SampleFileError(dir.toStdString() + " is not a folder");
        }
        const QDir existing(dir);
        const QFileInfo marker(existing.filePath(kDataFolderMarker));
        // isFile() looks through links, so a marker that is itself a link needs the second test
        // and does not count.
        const bool ours = marker.isFile() && !marker.isSymLink();
        // Hidden and system entries are counted, so a folder with nothing but a dotfile is not
        // empty. Without NoDotAndDotDot the entries . and .. would be counted as well.
        const bool empty = existing.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (!ours && !empty) {
            throw SampleFileError(dir.toStdString() +
                                  " already holds files; the sample files go only into an empty folder or one that "
                                  "devserver made (it holds " +
                                  kDataFolderMarker.toStdString() + ")");
        }
        if (ours) {
            return;
        }
    } else if (!QDir().mkpath(dir)) {
        throw SampleFileError("Failed to create " + dir.toStdString());
    }
    QFile marker(QDir(dir).filePath(kDataFolderMarker));
    // NewOnly makes the open fail if a marker has appeared since the check, instead of overwriting
    // it.
    if (!marker.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        marker.write("Sample files of the devserver program; it may replace everything in this folder.\n") < 0) {
        throw SampleFileError("Failed to mark " + dir.toStdString() + " as the sample folder");
    }
}

std::unique_ptr<LiveFileWriter> installSampleData(DevServer& server, const QString& dir,
                                                  const SampleDataOptions& options)
{
    // Comes first, since a refused folder throws here, before a sample file is written or a record
    // is added.
    claimDataFolder(dir);
    const QDir root(dir);
    ServerState& state = server.state();
    const Micros now = server.nowMicros();

    writeSampleFiles(root);
    addRecordedDatasets(state, root, now);

    const QString livePath = root.filePath(QStringLiteral("live_cooldown.h5"));
    auto writer = std::make_unique<LiveFileWriter>(livePath, options.liveMaxRows);
    addSampleDataset(state, kLiveDatasetUuid, QStringLiteral("Live cooldown"), QStringLiteral("Still being recorded"),
                     now, {QStringLiteral("live")}, {{QStringLiteral("sample"), QStringLiteral("Q9")}});
    addSampleFile(state, root, kLiveDatasetUuid,
                  {kLiveFileUuid, QStringLiteral("live_cooldown.h5"), QStringLiteral("HDF5")}, now, true);
    followLiveFile(server, *writer);
    // The connections are in place before the timer runs, so the first step is already followed.
    // With startLive off the file stays at zero rows until the caller drives the returned writer.
    if (options.startLive) {
        writer->start(options.liveInterval, options.liveRowsPerStep);
    }
    return writer;
}

}  // namespace sondrix::devserver
