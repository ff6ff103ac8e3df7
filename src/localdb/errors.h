#pragma once
// The error family of the local database: every failure of a read, a write or the opening is one of these.
#include <stdexcept>

#include <QString>

namespace sondrix::localdb {

class LocalDbError : public std::runtime_error {
public:
    explicit LocalDbError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// A stored or given value that does not decode (uuid, date-time, keyword list).
class FormatError : public LocalDbError {
public:
    using LocalDbError::LocalDbError;
};

// An argument outside what an operation accepts ("No enum value with that name", unknown migration).
class ArgumentError : public LocalDbError {
public:
    using LocalDbError::LocalDbError;
};

// A partial row that fails the integrity check before it is written.
class InvalidDataError : public LocalDbError {
public:
    using LocalDbError::LocalDbError;
};

// An error reported by SQLite; `code` is the extended result code.
class SqliteError : public LocalDbError {
public:
    SqliteError(const QString& message, int code) : LocalDbError(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

}  // namespace sondrix::localdb
