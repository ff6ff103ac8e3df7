#pragma once
// The application's HDF5 reader kept open on one dataset of a live file, behind a header of plain types:
// the HDF5 layer's enumeration names and the server model's do not compile in one translation unit.
#include <cstdint>
#include <memory>

#include <QString>

namespace sondrix::testing {

struct LiveMarks {
    std::int64_t cursor = -1;  // "__cursor"
    std::int64_t rows = -1;    // the extent along the first axis
    QString completed;         // "completed"
};

class LiveFileReader {
public:
    // Opens the file for reading while it is written; throws when the reader cannot.
    LiveFileReader(const QString& path, const QString& dataset);
    ~LiveFileReader();
    LiveFileReader(const LiveFileReader&) = delete;
    LiveFileReader& operator=(const LiveFileReader&) = delete;

    // What the writer has flushed by now.
    LiveMarks read();

private:
    struct Open;
    std::unique_ptr<Open> open_;
};

}  // namespace sondrix::testing
