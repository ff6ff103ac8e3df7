/*
 * Makes JSON text decodable and turns decoded values into display and Python text. decodeJsonFile
 * quotes the special number tokens, measures the nesting and only then parses, so a document that
 * is too deep never reaches the parser or the recursive functions here. The display texts come
 * from appendValueText, which jsonValueText wraps and the plain and Python value forms build on.
 * The indented forms use the library's own writer instead.
 */
#include "ui/viewers/json/json_values.h"

#include <cmath>

#include <QRegularExpression>
#include <QUrl>

namespace sondrix::ui::viewers {

QString preprocessJsonString(QString text)
{
    text.replace(QStringLiteral(": -Infinity"), QStringLiteral(": \"-Infinity\""));
    // Cannot hit what the line above wrote, since a quote now follows the blank. {"a": -Infinity}
    // thus becomes {"a": "-Infinity"} and is quoted once.
    text.replace(QStringLiteral(": Infinity"), QStringLiteral(": \"Infinity\""));
    text.replace(QStringLiteral(": NaN"), QStringLiteral(": \"NaN\""));
    return text;
}

namespace {

// The deepest nesting of maps and lists in a JSON text, brackets inside texts not counted. A scan of its own:
// the library's parse callback, which could count as well, makes large documents many times slower to decode.
int nestingDepth(const std::string& text)
{
    // For [{"a": "[["}] the depth goes to 1, then 2, and the brackets inside the text are skipped,
    // so the result is 2. Comparing single bytes works because no byte of a multi-byte UTF-8
    // character equals an ASCII one.
    int depth = 0;
    int deepest = 0;
    bool inText = false;
    bool escaped = false;
    for (const char c : text) {
        if (inText) {
            // The character after a backslash is passed over whatever it is, so an escaped quote
            // does not end the text and a doubled backslash does not escape the quote after it.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inText = false;
            }
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            // Surplus closing brackets can take this below zero; the parser then rejects the text
            // as malformed.
            --depth;
        }
    }
    return deepest;
}

}  // namespace

Json decodeJsonFile(const QByteArray& utf8)
{
    // Decoding to QString replaces malformed UTF-8 with the replacement character, so the parser
    // gets well-formed text.
    const std::string prepared = preprocessJsonString(QString::fromUtf8(utf8)).toStdString();
    // A depth of exactly 512 passes and 513 is refused.
    if (nestingDepth(prepared) > kMaxJsonDepth) {
        throw std::invalid_argument("the JSON document is nested too deeply");
    }
    return Json::parse(prepared);
}

Json ensureStringKeys(const Json& value)
{
    return value;
}

// Handles one value and hands maps and lists to replaceSpecialValues, which calls back here for
// each entry, so the two recurse together down the whole value. Integers, finite numbers and texts
// come back unchanged.
Json replaceValue(Json value)
{
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isnan(d)) {
            return "NaN";
        }
        if (std::isinf(d)) {
            return d > 0 ? "Infinity" : "-Infinity";
        }
        return value;
    }
    if (value.is_object() || value.is_array()) {
        replaceSpecialValues(value);
    }
    return value;
}

void replaceSpecialValues(Json& value)
{
    // A bare number is left as it is, even if it is NaN; replaceValue is the call for a single
    // value.
    if (!value.is_object() && !value.is_array()) {
        return;
    }
    for (auto& item : value) {
        // The entry is moved out and its replacement moved back into the same place, so keys and
        // order stay as they are and subtrees are not copied.
        item = replaceValue(std::move(item));
    }
}

namespace {

// Appends to one shared buffer while recursing, so nested values need no joined intermediate
// texts. {"a": [1, "x"]} becomes {a: [1, x]}, with texts unquoted at every level.
void appendValueText(QString& out, const Json& value)
{
    switch (value.type()) {
        case Json::value_t::string:
            out += QString::fromStdString(value.get_ref<const std::string&>());
            break;
        case Json::value_t::array: {
            out += QLatin1Char('[');
            bool first = true;
            for (const auto& item : value) {
                if (!first) {
                    out += QStringLiteral(", ");
                }
                first = false;
                appendValueText(out, item);
            }
            out += QLatin1Char(']');
            break;
        }
        case Json::value_t::object: {
            out += QLatin1Char('{');
            bool first = true;
            for (const auto& [key, item] : value.items()) {
                if (!first) {
                    out += QStringLiteral(", ");
                }
                first = false;
                out += QString::fromStdString(key) + QStringLiteral(": ");
                appendValueText(out, item);
            }
            out += QLatin1Char('}');
            break;
        }
        default:
            // Numbers, booleans and null use the library's form, so 2 and 2.0 stay distinct.
            out += QString::fromStdString(value.dump());
            break;
    }
}

}  // namespace

QString jsonValueText(const Json& value)
{
    QString out;
    appendValueText(out, value);
    return out;
}

bool valueIsUrl(const Json& value)
{
    if (!value.is_string()) {
        return false;
    }
    const QUrl url(QString::fromStdString(value.get_ref<const std::string&>()), QUrl::StrictMode);
    return url.isValid() && url.path().startsWith(QLatin1Char('/'));
}

QString pathSegment(const QString& key)
{
    // Without the Unicode option \d takes 0 to 9 only, so "12" gives [12], while "-1", "1a" and an
    // empty key get the quoted form.
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (digits.match(key).hasMatch()) {
        return QLatin1Char('[') + key + QLatin1Char(']');
    }
    return QStringLiteral("['") + key + QStringLiteral("']");
}

QString indentedJson(const Json& value)
{
    return QString::fromStdString(value.dump(2, ' ', false, Json::error_handler_t::replace));
}

QString plainValueText(const Json& value)
{
    if (value.is_string()) {
        return QString::fromStdString(value.get_ref<const std::string&>());
    }
    return jsonValueText(value);
}

QString pythonValueText(const Json& value)
{
    // Numbers, booleans and null return before the quoting below, so True and None stay bare words
    // while the text "None" becomes 'None'.
    if (value.is_number()) {
        return plainValueText(value);
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    }
    if (value.is_null()) {
        return QStringLiteral("None");
    }
    QString text = plainValueText(value);
    // Quotes inside the text are escaped before the outer ones are added: it's becomes 'it\'s'.
    // The other order would escape the delimiters too.
    text.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString pythonStructureText(const Json& value)
{
    QString text = indentedJson(value);
    text.replace(QStringLiteral("true"), QStringLiteral("True"));
    text.replace(QStringLiteral("false"), QStringLiteral("False"));
    text.replace(QStringLiteral("null"), QStringLiteral("None"));
    return text;
}

}  // namespace sondrix::ui::viewers
