#pragma once
// Preparing and decoding JSON files for the tree, and the texts the tree shows and copies: a value's text form,
// the Python access path of a node and a value in Python notation.
// THREADING: pure functions, any thread.
#include <stdexcept>

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

namespace sondrix::ui::viewers {

// Keeps the document's key order; numbers keep their integer or real form.
using Json = nlohmann::ordered_json;

// Deeper documents are refused: every walk over a value (copy, text form) stays well inside the stack.
inline constexpr int kMaxJsonDepth = 512;

// Quotes the tokens ": -Infinity", ": Infinity" and ": NaN" (exactly one blank after the colon) so that a
// standard decoder takes them; tokens inside lists or without the blank stay as they are.
QString preprocessJsonString(QString text);

// preprocessJsonString, then a decode that refuses documents nested deeper than kMaxJsonDepth.
// Throws std::exception on invalid input.
Json decodeJsonFile(const QByteArray& utf8);

// Every map already has text keys in this JSON model; returns a copy.
Json ensureStringKeys(const Json& value);
// Replaces real numbers that are NaN or infinite inside maps and lists by "NaN", "Infinity" or "-Infinity".
void replaceSpecialValues(Json& value);
Json replaceValue(Json value);

// A value's text as the tree shows and searches it: texts without quotes, "null" for none, lists as
// "[1, 2]" and maps as "{a: 1}".
QString jsonValueText(const Json& value);

// True for a text that parses as an address whose path begins with "/" (a web address with a path, an absolute
// file path); not for an address with an empty path or a bare file name.
bool valueIsUrl(const Json& value);

// One segment of a Python access path: "[12]" for decimal keys, "['key']" for any other key (not escaped).
QString pathSegment(const QString& key);

// JSON text indented by two blanks per level.
QString indentedJson(const Json& value);
// A number in its shortest form that reads back the same ("2", "2.0"); other plain values by their text.
QString plainValueText(const Json& value);
// A plain value in Python notation: quoted texts ("'" escaped), True/False/None.
QString pythonValueText(const Json& value);
// A map or list in Python notation: indented JSON with true/false/null written True/False/None.
QString pythonStructureText(const Json& value);

}  // namespace sondrix::ui::viewers
