#include "localdb/sql_value.h"

#include "localdb/errors.h"

namespace sondrix::localdb {

SqlResult::SqlResult(QStringList columns) : columns_(std::move(columns))
{
    for (int i = 0; i < columns_.size(); ++i) {
        // With duplicate names (a join) the first column wins, as a by-name read expects.
        if (!index_.contains(columns_[i])) {
            index_.insert(columns_[i], i);
        }
    }
}

int SqlResult::columnIndex(const QString& name) const
{
    return index_.value(name, -1);
}

const SqlValue& SqlRow::value(const QString& column) const
{
    const QString name = prefix_.isEmpty() ? column : prefix_ + QLatin1Char('.') + column;
    const int i = result_->columnIndex(name);
    if (i < 0) {
        throw LocalDbError(QStringLiteral("The result has no column ") + name);
    }
    return result_->at(row_, i);
}

}  // namespace sondrix::localdb
