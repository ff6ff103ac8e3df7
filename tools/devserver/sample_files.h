#pragma once
// Sample files for the program's datasets, all generated here: HDF5 and NetCDF4 data files (a 1-D sweep
// with a joined second trace, a 2-D map with dimension scales, complex data), JSON, Markdown, a PNG, a PDF,
// source code and HTML; and LiveFileWriter, which keeps appending to an HDF5 file in single-writer /
// multiple-reader mode.
// THREADING: LiveFileWriter is a QObject of the thread that creates it and writes from its timer there;
// the write functions run on the caller's thread.
#include <memory>

#include <QObject>
#include <QString>
#include <QTimer>

#include "devserver/server_state.h"
#include "h5writer/write_error.h"

namespace sondrix::h5writer {
class Writer;
}

namespace sondrix::devserver {

// A sample file that could not be written; the text begins "Failed to" for failures of the HDF5 library.
using SampleFileError = h5writer::WriteError;

// Each writes one file at `path` (replacing it) and throws SampleFileError on failure.
void writeSweepFile(const QString& path);    // /frequency (scale), /amplitude, /phase joined to amplitude
void writeMapFile(const QString& path);      // NetCDF4 layout: /x, /y scales, /intensity(y, x), /calibration/gain
void writeComplexFile(const QString& path);  // /frequency (scale), /response as {r, i} pairs
// NetCDF4 layout as the netCDF library writes it: /time (scale) and the dimension /channel, which has no
// variable (a scale of zeros named "This is a netCDF dimension but not a netCDF variable."), under
// /counts(time, channel) and /offset(channel).
void writeChannelsFile(const QString& path);
// NetCDF4 layout with what the netCDF library writes: /x, /y scales in "mm" and /thickness(y, x), a float
// map in "µm" (UTF-8 in text marked ASCII) with "_FillValue" -32767 outside the round sample.
void writeCoatingFile(const QString& path);
void writePngFile(const QString& path, int variant = 0);
void writePdfFile(const QString& path);
void writeTextFile(const QString& path, const QByteArray& content);

class LiveFileWriter : public QObject {
    Q_OBJECT
public:
    // Creates the file: /time and /signal (1-D) and /spectrum (rows of 32), each with "completed" "FALSE",
    // "__cursor" [0] and "__shape"; then switches to single-writer mode. Throws SampleFileError.
    LiveFileWriter(const QString& path, int maxRows, QObject* parent = nullptr);
    ~LiveFileWriter() override;
    LiveFileWriter(const LiveFileWriter&) = delete;
    LiveFileWriter& operator=(const LiveFileWriter&) = delete;

    // Appends `rowsPerStep` rows every `interval`; at `maxRows` the file is marked completed and closed.
    void start(std::chrono::milliseconds interval, int rowsPerStep = 10);
    // Appends one step now; false once the file is complete.
    bool step(int rows);
    void finish();
    int rows() const { return rows_; }
    bool isComplete() const { return complete_; }
    QString path() const { return path_; }

signals:
    void grew(int rows);
    void completed();

private:
    void writeMarkers(bool done);
    void closeAll();

    QString path_;
    int maxRows_ = 0;
    int rows_ = 0;
    int rowsPerStep_ = 10;
    bool complete_ = false;
    QTimer timer_;
    std::unique_ptr<h5writer::Writer> file_;  // null once closed
    qint64 time_ = -1;
    qint64 signal_ = -1;
    qint64 spectrum_ = -1;
};

}  // namespace sondrix::devserver
