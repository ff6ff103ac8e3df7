#pragma once
// Conversions between texts and the C character buffers of the HDF5 library. Object names keep their
// bytes: a name read with the default (ASCII) conversion and passed back through strToChar reaches the
// library byte for byte, whatever its encoding in the file. File-system paths travel as UTF-8 instead.
// THREADING: pure functions; safe on any thread.
#include <QByteArray>
#include <QString>

#include "hdf5/index_enums.h"

namespace sondrix::hdf5 {

// The low 8 bits of each UTF-16 code unit, zero-terminated (QByteArray keeps the terminating zero).
QByteArray strToChar(const QString& text);

// maxLen -1: up to the first zero byte; otherwise at most maxLen bytes (never more are read).
// ASCII and UTF8 only; any other set raises Hdf5Exception "Unsupported character set".
QString charToString(const char* buffer, H5T_cset_t cset = H5T_cset_t::ASCII, long long maxLen = -1);
// One character per byte: bytes 128..255 become U+0080..U+00FF.
QString charToStringASCII(const char* buffer, long long maxLen = -1);
// Strict UTF-8; malformed input raises Hdf5Exception "Malformed UTF-8 text".
QString charToStringUTF8(const char* buffer, long long maxLen = -1);

}  // namespace sondrix::hdf5
