/*
 * Builds texts from dataset views: identifiers, a details listing and Python code. In the Python
 * texts, values taken from a dataset go through pythonStringLiteral or pythonCommentText, which
 * both rely on breaksLine for the characters that could end a line. The single-dataset snippet
 * numbers its variables by file group, while the multi-dataset text loads a list of uuids in one
 * expression.
 */
#include "browser/dataset_copy_texts.h"

#include <algorithm>

#include <QStringList>

#include "core/globals.h"
#include "localdb/ordered_map.h"

namespace sondrix::browser {

namespace {

bool breaksLine(char16_t c)
{
    // What Python's tokenizer or an editor may take as the end of a line.
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x1c || c == 0x1d || c == 0x1e || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

QString hexEscape(char16_t c)
{
    if (c < 0x100) {
        return QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

QString listLiteral(const QStringList& items)
{
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace

QString uuid32(const DatasetDB& dataset)
{
    QString out = dataset.uuid;
    // remove edits the string in place, which is why it works on a copy and not on the dataset's
    // uuid.
    return out.remove(QLatin1Char('-'));
}

// Each input character is translated once and appended, so a backslash added here is not escaped
// again. With a single quote as the delimiter, it's becomes 'it\'s'. The other kind of quote
// passes through unchanged, as do characters beyond ASCII that do not break a line.
QString pythonStringLiteral(const QString& text, QChar quote)
{
    QString out(quote);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (ch == quote) {
            out += QLatin1Char('\\') + ch;
        } else if (c == u'\n') {
            // Newline, carriage return and tab are tested before the general control case, which
            // would otherwise write them as \x0a, \x0d and \x09.
            out += QStringLiteral("\\n");
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else if (c == u'\t') {
            out += QStringLiteral("\\t");
        } else if (c < 0x20 || c == 0x7f || breaksLine(c)) {
            out += hexEscape(c);
        } else {
            out += ch;
        }
    }
    out += quote;
    return out;
}

QString pythonCommentText(const QString& text)
{
    // The replacement is one for one, so the length stays the same and a carriage return with a
    // newline becomes two blanks.
    QString out = text;
    for (QChar& ch : out) {
        if (breaksLine(ch.unicode())) {
            ch = QLatin1Char(' ');
        }
    }
    return out;
}

// Meant for reading, not for parsing: values are inserted unescaped, so a description with line
// breaks spans several lines. Missing optional values read N/A, except the scope name, which reads
// null.
QString datasetDetailsToString(const DatasetDB& d)
{
    const QString na = QStringLiteral("N/A");
    QStringList attributes;
    for (const auto& [key, value] : d.attributes) {
        attributes << key + QStringLiteral(": ") + value;
    }
    QStringList files;
    for (const auto& f : d.files) {
        files << f->toString();
    }
    // Three states are told apart: unknown gives N/A, otherwise the flag is spelled out.
    const QString synchronized =
        d.synchronized ? (*d.synchronized ? QStringLiteral("true") : QStringLiteral("false")) : na;
    const QStringList lines = {
        QStringLiteral("dataset: {"),
        QStringLiteral("  Name: ") + d.name,
        QStringLiteral("  UUID: ") + d.uuid,
        QStringLiteral("  Alternative UID: ") + d.altUid.value_or(na),
        QStringLiteral("  Collected: ") + d.collected.toText(),
        QStringLiteral("  Modified: ") + d.modified.toText(),
        QStringLiteral("  Scope Name: ") + d.scopeName.value_or(QStringLiteral("null")),
        QStringLiteral("  Scope UUID: ") + d.scopeUuid,
        QStringLiteral("  Creator: ") + d.creator,
        QStringLiteral("  Description: ") + d.description.value_or(na),
        QStringLiteral("  Ranking: ") + QString::number(d.ranking),
        QStringLiteral("  Keywords: ") + d.keywords.join(QStringLiteral(", ")),
        QStringLiteral("  Attributes: {") + attributes.join(QStringLiteral(", ")) + QLatin1Char('}'),
        QStringLiteral("  Synchronized: ") + synchronized,
        QStringLiteral("  Is Remote: ") + yesNo(d.isRemote),
        QStringLiteral("  Is Local: ") + yesNo(d.isLocal),
        QStringLiteral("  Files: ") + files.join(QStringLiteral(",\n")),
        QStringLiteral("  Remote Dataset: ") + (d.remoteDataset ? d.remoteDataset->toString() : na),
        QStringLiteral("  Local Dataset: ") + (d.localDataset ? d.localDataset->toString() : na),
        QStringLiteral("}"),
    };
    return lines.join(QLatin1Char('\n'));
}

QString datasetPythonSnippet(const DatasetDB& d)
{
    QString out = QStringLiteral("from tamsel import dataset\n");
    // The literal is followed by a blank so that the optional comment can be appended on the same
    // line; the line break comes after it in both cases.
    out += QStringLiteral("dsq = dataset(") + pythonStringLiteral(uuid32(d), QLatin1Char('"')) + QStringLiteral(") ");
    if (d.altUid) {
        out += QStringLiteral("# ") + pythonCommentText(*d.altUid);
    }
    out += QLatin1Char('\n');
    const auto groups = DatasetDB::groupFilesByUuid(d.getNetcdfFiles());
    const std::size_t n = groups.size();
    QString suffix;
    std::size_t i = 0;
    for (const auto& [fileUuid, files] : groups) {
        ++i;
        // A single group gives plain dsx, two groups give dsx1 and dsx2.
        suffix = n < 2 ? QString() : QString::number(i);
        // getNetcdfFiles sorts by version and the grouping keeps that order, so the front file is
        // the one with the lowest version number in its group.
        const QString name = files.empty() ? QString() : files.front()->name;
        out += QStringLiteral("dsx") + suffix + QStringLiteral(" = dsq[") +
               pythonStringLiteral(name, QLatin1Char('\'')) + QStringLiteral("].xarray \n");
    }
    // suffix still holds the last group's value, so with two groups the text ends in dsx2, an
    // expression that a notebook displays. Without data files this line is left out.
    if (n > 0) {
        out += QStringLiteral("dsx") + suffix;
    }
    return out;
}

QString multiDatasetCopyText(const std::vector<DatasetDBPtr>& datasets, const QString& key)
{
    QStringList lines;
    if (key == QStringLiteral("uuids")) {
        for (const auto& d : datasets) {
            lines << uuid32(*d);
        }
        return lines.join(QLatin1Char('\n'));
    }
    if (key == QStringLiteral("altuids")) {
        for (const auto& d : datasets) {
            // A dataset without an alternative uid still gets a line, so line positions match the
            // selection.
            lines << d->altUid.value_or(QStringLiteral("N/A"));
        }
        return lines.join(QLatin1Char('\n'));
    }
    if (key == QStringLiteral("links")) {
        for (const auto& d : datasets) {
            lines << core::datasetWebLink(d->uuid);
        }
        return lines.join(QLatin1Char('\n'));
    }
    if (key == QStringLiteral("python")) {
        QStringList uuids;
        QStringList altUids;
        bool anyAlt = false;
        for (const auto& d : datasets) {
            // The uuid keeps its dashes here, unlike in the "uuids" text.
            uuids << pythonStringLiteral(d->uuid, QLatin1Char('\''));
            // None holds the place of a missing alternative uid, so that alt_uids and uuids can be
            // read index by index. The list is written only when at least one dataset has a value.
            altUids << (d->altUid ? pythonStringLiteral(*d->altUid, QLatin1Char('\'')) : QStringLiteral("None"));
            anyAlt = anyAlt || d->altUid.has_value();
        }
        lines << QStringLiteral("from tamsel import dataset") << QStringLiteral("uuids = ") + listLiteral(uuids);
        if (anyAlt) {
            lines << QStringLiteral("alt_uids = ") + listLiteral(altUids);
        }
        lines << QStringLiteral("datasets = [dataset(uuid) for uuid in uuids]") << QStringLiteral("datasets");
        return lines.join(QLatin1Char('\n'));
    }
    return {};
}

}  // namespace sondrix::browser
