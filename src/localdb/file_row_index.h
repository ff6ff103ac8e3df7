#pragma once
// Which file rows belong to which dataset, read in one pass over the files table and kept with a connection
// while the file stays unchanged. The shared schema has no index on files.dataset_id (and gets none: the file
// is the sync agent's too), so without it every page of the dataset list would scan every file row.
// THREADING: the SQL worker thread of its connection only.
#include <optional>
#include <utility>
#include <vector>

#include <QtGlobal>

namespace sondrix::localdb {

class SqlConnection;

class FileRowIndex {
public:
    // The ids of the file rows of these datasets, ascending; none when the caller had better scan the table
    // this time. The table is read again when any connection changed the file since the last read (this
    // one's own writes included), but only once the file has stayed unchanged from one call to the next:
    // while another program keeps writing, each call costs one scan, as without the index. Inside a
    // transaction (writes under way) the index is neither read nor used.
    std::optional<std::vector<qint64>> fileIds(SqlConnection& conn, const std::vector<qint64>& datasetIds);

    // Times the table was read (tests).
    int reads() const { return reads_; }

private:
    // (data version, own changes) when the table was read, and at the last call; never match before them.
    std::pair<qint64, qint64> readAt_{-1, -1};
    std::pair<qint64, qint64> lastCall_{-1, -1};
    // (dataset id, file id), ascending.
    std::vector<std::pair<qint64, qint64>> rows_;
    int reads_ = 0;
};

}  // namespace sondrix::localdb
