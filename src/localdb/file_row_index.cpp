/*
 * Answers which files belong to given datasets from a sorted in-memory copy of the (dataset_id,
 * id) pairs. Each call compares the connection's change counters with those of the last call and
 * of the last read, then answers from the copy, reads it anew, or returns nullopt so that the
 * caller scans the table itself.
 */
#include "localdb/file_row_index.h"

#include <algorithm>
#include <limits>

#include "localdb/sql_connection.h"

namespace sondrix::localdb {

std::optional<std::vector<qint64>> FileRowIndex::fileIds(SqlConnection& conn, const std::vector<qint64>& datasetIds)
{
    if (conn.transactionDepth() > 0) {
        return std::nullopt;
    }
    // The version is taken before the pass: a commit landing during it makes the next call read again.
    const std::pair<qint64, qint64> now{conn.dataVersion(), conn.totalChanges()};
    const bool steady = now == lastCall_;
    lastCall_ = now;
    if (now != readAt_) {
        if (!steady) {
            rows_.clear();
            rows_.shrink_to_fit();
            return std::nullopt;
        }
        std::vector<qint64> flat;
        conn.selectIntegers(QStringLiteral("SELECT dataset_id, id FROM files"), flat);
        rows_.clear();
        rows_.reserve(flat.size() / 2);
        for (std::size_t i = 0; i + 1 < flat.size(); i += 2) {
            rows_.emplace_back(flat[i], flat[i + 1]);
        }
        std::sort(rows_.begin(), rows_.end());
        rows_.shrink_to_fit();
        readAt_ = now;
        ++reads_;
    }
    std::vector<qint64> out;
    for (qint64 dataset : datasetIds) {
        // Pairing the dataset with the smallest possible id lands on its first pair: for dataset 7
        // among (5,9), (7,2), (7,4) the search stops at (7,2).
        auto it = std::lower_bound(rows_.begin(), rows_.end(),
                                   std::pair<qint64, qint64>{dataset, std::numeric_limits<qint64>::min()});
        for (; it != rows_.end() && it->first == dataset; ++it) {
            out.push_back(it->second);
        }
    }
    std::sort(out.begin(), out.end());
    // A dataset id given twice adds its files twice; sorting has put the copies side by side,
    // where unique can drop them.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace sondrix::localdb
