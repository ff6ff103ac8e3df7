#pragma once
// Values that cross the SQL boundary, and result sets read by column name.
// THREADING: plain values; a result set is built on the SQL worker and handed over by value.
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

namespace sondrix::localdb {

// NULL, INTEGER, REAL or TEXT.
using SqlValue = std::variant<std::monostate, qint64, double, QString>;

inline bool isNull(const SqlValue& v)
{
    return std::holds_alternative<std::monostate>(v);
}

// A partial row's values by SQL column name, in field order.
using SqlColumns = std::vector<std::pair<QString, SqlValue>>;

class SqlResult {
public:
    SqlResult() = default;
    explicit SqlResult(QStringList columns);

    const QStringList& columns() const { return columns_; }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    // -1 when the result has no column of that name.
    int columnIndex(const QString& name) const;
    const SqlValue& at(std::size_t row, int column) const { return rows_[row][std::size_t(column)]; }
    void addRow(std::vector<SqlValue> row) { rows_.push_back(std::move(row)); }

private:
    QStringList columns_;
    QHash<QString, int> index_;
    std::vector<std::vector<SqlValue>> rows_;
};

// One row of a result, read by column name (optionally under "prefix.").
class SqlRow {
public:
    SqlRow(const SqlResult& result, std::size_t row, QString prefix = {})
        : result_(&result), row_(row), prefix_(std::move(prefix))
    {
    }
    // Throws LocalDbError when the result has no such column.
    const SqlValue& value(const QString& column) const;

private:
    const SqlResult* result_;
    std::size_t row_;
    QString prefix_;
};

}  // namespace sondrix::localdb
