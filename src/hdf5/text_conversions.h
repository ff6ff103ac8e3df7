#pragma once
// Conversions between texts and the C character buffers of the HDF5 library. Object names keep their
// bytes: a name read with nameToString and passed back through strToChar reaches the library byte for
// byte, whatever its encoding in the file. File-system paths travel as UTF-8 instead.
// THREADING: pure functions; safe on any thread.
#include <QByteArray>
#include <QString>

#include "hdf5/index_enums.h"

namespace sondrix::hdf5 {

// The UTF-8 form of a name or path, zero-terminated (QByteArray keeps the terminating zero). The stand-ins
// U+DC80..U+DCFF that nameToString makes for bytes outside UTF-8 become those bytes again.
QByteArray strToChar(const QString& text);

// An object, link or attribute name: UTF-8, which is what the writers of real files put there whatever
// character set the link claims. A byte that is not part of a well-formed UTF-8 sequence becomes the lone
// surrogate U+DC00 + byte, so that every name, also a Latin-1 one, reaches the library unchanged again.
QString nameToString(const char* buffer);

// maxLen -1: up to the first zero byte; otherwise at most maxLen bytes (never more are read).
// ASCII and UTF8 only; any other set raises Hdf5Exception "Unsupported character set".
QString charToString(const char* buffer, H5T_cset_t cset = H5T_cset_t::ASCII, long long maxLen = -1);
// One character per byte: bytes 128..255 become U+0080..U+00FF.
QString charToStringASCII(const char* buffer, long long maxLen = -1);
// Strict UTF-8; malformed input raises Hdf5Exception "Malformed UTF-8 text".
QString charToStringUTF8(const char* buffer, long long maxLen = -1);

// An attribute's text. The netCDF library and most writers mark text as ASCII whatever it holds, and what
// it holds is UTF-8 ("µm", "Höhe über NN"): ASCII-marked bytes that form valid UTF-8 decode as UTF-8, any
// others one character per byte. UTF8-marked text is strict, as charToString.
QString attributeText(const char* buffer, H5T_cset_t cset, long long maxLen = -1);

}  // namespace sondrix::hdf5
