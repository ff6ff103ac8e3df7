#pragma once
// The errors of the HDF5 layer. Two kinds reach callers: a message error (Hdf5Exception, shown as
// "Exception: <message>") and a bare text (Hdf5TextError, shown as the text itself); the decoder adds
// two errors without a message for ranks and type classes it does not handle.
// THREADING: plain values; safe to construct and copy on any thread.
#include <stdexcept>

#include <QString>

#include "core/stack_trace.h"

namespace sondrix::hdf5 {

class Hdf5Error : public std::runtime_error {
public:
    explicit Hdf5Error(const QString& text);
    // The text this error shows when printed or logged.
    virtual QString toString() const { return text_; }
    // The stack where the error was raised (an exception carries none of its own).
    const core::StackTrace& stackTrace() const { return stackTrace_; }

protected:
    QString text_;
    core::StackTrace stackTrace_;
};

// A failure with a message: every "Failed to ..." of the binding and the decoders' range and type errors.
class Hdf5Exception : public Hdf5Error {
public:
    explicit Hdf5Exception(const QString& message) : Hdf5Error(message) {}
    const QString& message() const { return text_; }
    QString toString() const override { return QStringLiteral("Exception: ") + text_; }
};

// A failure raised as a bare text ("'x' is not part of this group", "AttributeError : ...").
class Hdf5TextError : public Hdf5Error {
public:
    explicit Hdf5TextError(const QString& text) : Hdf5Error(text) {}
};

// An attribute of a rank the decoder does not handle.
class H5RankException : public Hdf5Error {
public:
    H5RankException() : Hdf5Error(QStringLiteral("H5RankException")) {}
    // Raised by readAttr, which knows the attribute: "Attribute 'x' of rank 2 is not supported".
    H5RankException(const QString& attribute, int rank)
        : Hdf5Error(QStringLiteral("Attribute '%1' of rank %2 is not supported").arg(attribute).arg(rank))
    {
    }
};

// An attribute of a datatype class the decoder does not handle.
class H5TTypeException : public Hdf5Error {
public:
    H5TTypeException() : Hdf5Error(QStringLiteral("H5TTypeException")) {}
};

}  // namespace sondrix::hdf5
