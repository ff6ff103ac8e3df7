#pragma once
// The program's sample datasets: writes the sample files into a folder and adds datasets with those files
// to the server's world, one of them with a data file that keeps growing.
// THREADING: call on the server's thread; the returned writer appends on that thread.
#include <chrono>
#include <memory>

#include <QString>

#include "devserver/sample_files.h"

namespace sondrix::devserver {

class DevServer;

struct SampleDataOptions {
    std::chrono::milliseconds liveInterval{500};
    int liveRowsPerStep = 2;
    int liveMaxRows = 100000;  // about seven hours at the defaults; then the file is marked completed
    bool startLive = true;
};

// The file that marks a folder as the program's own sample folder.
inline const QString kDataFolderMarker = QStringLiteral(".sondrix-devserver");

// Makes `dir` the sample folder: a missing or empty folder gets the marker file; a folder with the marker is
// taken as it is. Any other folder (a user's files) is refused with SampleFileError and left untouched.
void claimDataFolder(const QString& dir);

// Claims the folder (above), then writes the sample files into it, replacing those of the same names.
// Throws SampleFileError when the folder is refused or a file cannot be written. The writer must outlive the server's
// use of the growing file; destroying it closes the file.
std::unique_ptr<LiveFileWriter> installSampleData(DevServer& server, const QString& dir,
                                                  const SampleDataOptions& options = {});

inline const QString kLiveDatasetUuid = QStringLiteral("66666666-0000-4000-8000-0000000000a4");
inline const QString kLiveFileUuid = QStringLiteral("77777777-0000-4000-8000-0000000000a1");

}  // namespace sondrix::devserver
