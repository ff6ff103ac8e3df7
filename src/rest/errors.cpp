/*
 * Builds the message texts of the REST failures and names JSON kinds for use in such texts. Each
 * constructor composes its full sentence and hands it to RestError, which stores it in
 * std::runtime_error as UTF-8; the parts stay available as separate members.
 */
#include "rest/errors.h"

#include "rest/json.h"

namespace sondrix::rest {

namespace {
QString quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}
}  // namespace

// Must stay UTF-8, because text() decodes what() with fromUtf8; another encoding here would garble
// non-ASCII names.
RestError::RestError(const QString& text) : std::runtime_error(text.toStdString()) {}

MissingMemberError::MissingMemberError(const QString& model, const QString& member)
    : RestError(QStringLiteral("Tried to construct class ") + quoted(model) +
                QStringLiteral(" with null for non-nullable field ") + quoted(member) + QLatin1Char('.')),
      model_(model),
      member_(member)
{
}

NestedMemberError::NestedMemberError(const QString& model, const QString& member, const QString& inner)
    : RestError(QStringLiteral("Tried to build class ") + quoted(model) +
                QStringLiteral(" but nested builder for field ") + quoted(member) + QStringLiteral(" threw: ") + inner),
      model_(model),
      member_(member)
{
}

DecodingError::DecodingError(const QString& declaredType, const QString& cause)
    : RestError(QStringLiteral("Deserializing to '") + declaredType + QStringLiteral("' failed due to: ") + cause),
      declaredType_(declaredType)
{
}

// An empty name drops the bracketed part: valueOf("foo") on an unknown member reads "Invalid
// argument(s): foo".
ArgumentError::ArgumentError(const QString& name, const QString& message)
    : RestError(QStringLiteral("Invalid argument(s)") +
                (name.isEmpty() ? QString() : QStringLiteral(" (") + name + QLatin1Char(')')) + QStringLiteral(": ") +
                message),
      name_(name),
      message_(message)
{
}

const char* jsonKindName(const Json& j)
{
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::object:
            return "object";
        case Json::value_t::array:
            return "array";
        case Json::value_t::string:
            return "string";
        case Json::value_t::boolean:
            return "boolean";
        // Signed and unsigned are storage details of the JSON library, so both report as
        // "integer".
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer";
        case Json::value_t::number_float:
            return "real number";
        case Json::value_t::binary:
            return "binary";
        case Json::value_t::discarded:
            return "discarded";
    }
    // Reached just for a value outside the listed kinds. The switch has no default, so a compiler
    // can warn when a kind is added.
    return "unknown";
}

}  // namespace sondrix::rest
