/*
 * Keeps one HDF5 file and one of its datasets open, so that repeated reads can follow a writer.
 */
#include "live_file_reader.h"

#include "hdf5/h5_file.h"

namespace sondrix::testing {

struct LiveFileReader::Open {
    std::shared_ptr<hdf5::H5File> file;
    std::shared_ptr<hdf5::H5Dataset> set;
};

LiveFileReader::LiveFileReader(const QString& path, const QString& dataset) : open_(std::make_unique<Open>())
{
    open_->file = hdf5::H5File::open(path);
    open_->set = open_->file->openDataset(dataset);
}

LiveFileReader::~LiveFileReader()
{
    open_->file->close();
}

LiveMarks LiveFileReader::read()
{
    // Without the refresh the open handle could go on answering from metadata it read earlier.
    open_->set->refresh();
    LiveMarks marks;
    const auto cursor = open_->set->attr()[QStringLiteral("__cursor")].integers();
    // A missing or empty attribute leaves the -1 of LiveMarks, which tells "no cursor" from a
    // cursor of 0.
    if (cursor && !cursor->empty()) {
        marks.cursor = cursor->front();
    }
    if (!open_->set->shape().empty()) {
        marks.rows = open_->set->shape().front();
    }
    const hdf5::AttrValue completed = open_->set->attr()[QStringLiteral("completed")];
    if (completed.is<QString>()) {
        marks.completed = completed.get<QString>();
    }
    return marks;
}

}  // namespace sondrix::testing
