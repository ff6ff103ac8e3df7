#pragma once
// Names of the base types of integer, float and bitfield datatypes, used as text only.
// THREADING: constants; safe on any thread.
#include <QString>

namespace sondrix::hdf5 {

enum class BaseType {
    Char,
    UChar,
    Int8,
    Int16,
    Int32,
    Int64,
    Uint8,
    Uint16,
    Uint32,
    Uint64,
    Float16,
    Float32,
    Float64,
    Binary8,
    Binary16,
    Binary32,
    Binary64
};

// "Int32", "Float64", ...
QString baseTypeName(BaseType type);
// "BaseType.Int32"
inline QString toString(BaseType type)
{
    return QStringLiteral("BaseType.") + baseTypeName(type);
}

}  // namespace sondrix::hdf5
