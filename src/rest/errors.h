#pragma once
// The failures of building, reading and writing REST values. Every one carries its full text.
#include <stdexcept>

#include <QString>

namespace sondrix::rest {

class RestError : public std::runtime_error {
public:
    explicit RestError(const QString& text);
    QString text() const { return QString::fromUtf8(what()); }
};

// A required member was absent when a value was built.
class MissingMemberError : public RestError {
public:
    MissingMemberError(const QString& model, const QString& member);
    QString model() const { return model_; }
    QString member() const { return member_; }

private:
    QString model_;
    QString member_;
};

// A nested builder (model, list or map member) failed while its container was built.
class NestedMemberError : public RestError {
public:
    NestedMemberError(const QString& model, const QString& member, const QString& inner);
    QString model() const { return model_; }
    QString member() const { return member_; }

private:
    QString model_;
    QString member_;
};

// Reading a value under a declared type failed; wraps the cause at every level.
class DecodingError : public RestError {
public:
    DecodingError(const QString& declaredType, const QString& cause);
    QString declaredType() const { return declaredType_; }

private:
    QString declaredType_;
};

// An invalid argument: an unknown enumeration name, or a date-time that cannot be written.
class ArgumentError : public RestError {
public:
    ArgumentError(const QString& name, const QString& message);
    QString name() const { return name_; }
    QString message() const { return message_; }

private:
    QString name_;
    QString message_;
};

// An any-of value that none of its alternatives could read.
class AnyOfError : public RestError {
public:
    using RestError::RestError;
};

// A malformed or unrepresentable date-time text; never wrapped by enclosing levels.
class DateTimeFormatError : public RestError {
public:
    using RestError::RestError;
};

// A JSON value of the wrong kind for its declared type, or a number out of range.
class ValueKindError : public RestError {
public:
    using RestError::RestError;
};

// A conversion into an integer or a time that does not fit.
class RangeError : public RestError {
public:
    using RestError::RestError;
};

}  // namespace sondrix::rest
