/*
 * Walks an HDF5 file and turns its attributes and dataset properties into ordered JSON values.
 * getHDF5MetaData builds an H5GroupInfo for the root, whose constructor recurses into subgroups
 * and builds an H5DatasetInfo for the datasets it can open. Both sort their attributes through
 * processAttributes, which writes through references into the caller's maps. Child attributes are
 * then copied upwards, so the root's attribute tree spans the levels below it, while the root's
 * h5Info covers just the root's own content.
 */
#include "plotengine/engine/metadata.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <QRegularExpression>

namespace sondrix::plotengine {

namespace {

std::string utf8(const QString& s)
{
    return s.toStdString();
}

// Converts by the type the variant holds, recursing through lists and maps. The last branch takes
// the remaining alternatives, which must be iterable with elements JSON accepts, so a new scalar
// alternative needs a branch of its own.
MetaMap toMeta(const hdf5::AttrValue& value)
{
    return std::visit(
        [](const auto& v) -> MetaMap {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, QString>) {
                return utf8(v);
            } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>) {
                return v;
            } else if constexpr (std::is_same_v<T, QStringList>) {
                MetaMap list = MetaMap::array();
                for (const auto& s : v) {
                    list.push_back(utf8(s));
                }
                return list;
            } else if constexpr (std::is_same_v<T, std::shared_ptr<hdf5::H5Group>> ||
                                 std::is_same_v<T, std::shared_ptr<hdf5::H5Dataset>>) {
                // A reference is shown as the path of its target, an empty one as null.
                return v ? MetaMap(utf8(v->path())) : MetaMap(nullptr);
            } else if constexpr (std::is_same_v<T, hdf5::AttrList>) {
                MetaMap list = MetaMap::array();
                for (const auto& item : v) {
                    list.push_back(toMeta(item));
                }
                return list;
            } else if constexpr (std::is_same_v<T, hdf5::AttrMap>) {
                MetaMap map = MetaMap::object();
                for (const auto& [key, item] : v) {
                    map[utf8(key)] = toMeta(item);
                }
                return map;
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                return v;
            } else {
                MetaMap list = MetaMap::array();
                for (const auto& item : v) {
                    list.push_back(item);
                }
                return list;
            }
        },
        value.value);
}

// The datasets an attribute entry refers to (a reference, or a list of them).
void collectDatasetNames(const hdf5::AttrValue& value, std::vector<std::string>& names)
{
    // Nested lists are flattened into names in the order met; null references and values of other
    // types add nothing.
    if (value.is<std::shared_ptr<hdf5::H5Dataset>>()) {
        if (const auto& d = value.get<std::shared_ptr<hdf5::H5Dataset>>()) {
            names.push_back(utf8(d->name()));
        }
    } else if (value.is<hdf5::AttrList>()) {
        for (const auto& item : value.get<hdf5::AttrList>()) {
            collectDatasetNames(item, names);
        }
    }
}

// A leading underscore is enough, so _FillValue matches without being listed. The list is compared
// case-sensitively: units matches, Units does not.
bool isNetCDF4Name(const QString& name)
{
    static const QStringList reserved = {
        QStringLiteral("units"),        QStringLiteral("long_name"),  QStringLiteral("missing_value"),
        QStringLiteral("valid_min"),    QStringLiteral("valid_max"),  QStringLiteral("valid_range"),
        QStringLiteral("scale_factor"), QStringLiteral("add_offset"), QStringLiteral("coordinates"),
        QStringLiteral("signedness"),   QStringLiteral("title"),      QStringLiteral("history"),
        QStringLiteral("Conventions")};
    return name.startsWith(QLatin1Char('_')) || reserved.contains(name);
}

// Changes the parsed tree in place, going down through arrays and objects, so a marker at any
// depth becomes a number.
void restoreInfinities(MetaMap& value)
{
    // The lengths are given because a string built from the bare literal would stop at the leading
    // NUL and be empty.
    static const std::string posInf("\0inf", 4);
    static const std::string negInf("\0-inf", 5);
    if (value.is_string()) {
        // This refers into value and must not be read once value is assigned; the else below keeps
        // the second test from running then.
        const auto& text = value.get_ref<const std::string&>();
        if (text == posInf) {
            value = std::numeric_limits<double>::infinity();
        } else if (text == negInf) {
            value = -std::numeric_limits<double>::infinity();
        }
    } else if (value.is_structured()) {
        for (auto& item : value) {
            restoreInfinities(item);
        }
    }
}

// Text that looks like a JSON array or object is parsed into a tree; other values, and text that
// fails to parse, go through toMeta. The pattern wants at least one character between the
// brackets, so [] stays text.
MetaMap plainValue(const hdf5::AttrValue& value)
{
    if (value.is<QString>()) {
        const QString& text = value.get<QString>();
        static const QRegularExpression looksJson(QStringLiteral("^(\\[.+\\]|\\{.+\\})$"));
        if (looksJson.match(text).hasMatch()) {
            static const QRegularExpression nan(QStringLiteral(": NaN(?=[,}\\]])"));
            static const QRegularExpression inf(QStringLiteral(": Infinity(?=[,}\\]])"));
            static const QRegularExpression negInf(QStringLiteral(": -Infinity(?=[,}\\]])"));
            QString rewritten = text;
            // JSON has no NaN, so one after a colon and a space becomes a text. The lookahead
            // leaves the following comma or bracket in place: {"a": NaN} becomes {"a": "NULL"}.
            rewritten.replace(nan, QStringLiteral(": \"NULL\""));
            // The JSON parser rejects numbers out of range, so infinities travel as texts holding a NUL
            // (which an attribute text never holds) and are turned into numbers after parsing.
            rewritten.replace(inf, QStringLiteral(": \"\\u0000inf\""));
            rewritten.replace(negInf, QStringLiteral(": \"\\u0000-inf\""));
            // With exceptions turned off, bad input gives a discarded value and the original text
            // is shown instead. For {"a": -Infinity} the parsed text is a NUL followed by -inf,
            // which restoreInfinities turns into a number.
            auto parsed = MetaMap::parse(rewritten.toStdString(), nullptr, false);
            if (!parsed.is_discarded()) {
                restoreInfinities(parsed);
                return parsed;
            }
        }
    }
    return toMeta(value);
}

}  // namespace

void processAttributes(const hdf5::AttributeMgr& attr, AttributeSorting maps)
{
    for (const auto& name : attr.names()) {
        // These two are bookkeeping of HDF5 dimension scales and reach none of the maps.
        if (name == QStringLiteral("CLASS") || name == QStringLiteral("NAME")) {
            continue;
        }
        hdf5::AttrValue value;
        try {
            value = attr[name];
        } catch (const std::exception& e) {
            // The failure is filed here whatever the attribute's name, since the name rules below
            // are not reached.
            maps.attributes[utf8(name)] = "Error: " + std::string(e.what());
            continue;
        }
        if (name == QStringLiteral("DIMENSION_LIST")) {
            if (value.is<hdf5::AttrList>()) {
                const auto& entries = value.get<hdf5::AttrList>();
                for (std::size_t d = 0; d < entries.size(); ++d) {
                    // The position in the list is the dimension number. The entry is created even
                    // if no name follows, so a dimension without a scale appears with an empty
                    // list.
                    auto& names = maps.dimensionList[static_cast<std::int64_t>(d)];
                    collectDatasetNames(entries[d], names);
                }
            }
        } else if (name == QStringLiteral("REFERENCE_LIST")) {
            // Items lacking a dataset or a signed 64-bit dimension are passed over before the map
            // is touched, so they leave no empty entry. Datasets that use the same dimension
            // number gather under it.
            const auto record = [&](const hdf5::AttrValue& item) {
                const auto* dataset = item.find(QStringLiteral("dataset"));
                const auto* dimension = item.find(QStringLiteral("dimension"));
                if (!dataset || !dimension || !dimension->is<std::int64_t>()) {
                    return;
                }
                collectDatasetNames(*dataset, maps.referenceList[dimension->get<std::int64_t>()]);
            };
            if (value.is<hdf5::AttrList>()) {
                for (const auto& item : value.get<hdf5::AttrList>()) {
                    record(item);
                }
            } else {
                // A lone record outside a list is treated like a list of one.
                record(value);
            }
        } else if (name.startsWith(QStringLiteral("__"))) {
            // This test must precede isNetCDF4Name, which accepts any leading underscore: __x is
            // filed here, _x with the NetCDF4 attributes.
            maps.internalAttributes[utf8(name)] = toMeta(value);
        } else if (isNetCDF4Name(name)) {
            maps.netCDF4Attributes[utf8(name)] = toMeta(value);
        } else {
            // JSON text is expanded just for these attributes; in the other maps it stays text.
            maps.attributes[utf8(name)] = plainValue(value);
        }
    }
}

QString convertToHumanReadableSize(std::int64_t bytes)
{
    // The unit is chosen from the exact count, before rounding: 1536 gives 1.50 KB, while 1048575
    // is still below the MB limit and prints as 1024.00 KB. GB is the largest unit, so 2^40 bytes
    // print as 1024.00 GB.
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    const auto d = static_cast<double>(bytes);
    if (bytes < 1048576) {
        return QString::number(d / 1024.0, 'f', 2) + QStringLiteral(" KB");
    }
    if (bytes < 1073741824) {
        return QString::number(d / 1048576.0, 'f', 2) + QStringLiteral(" MB");
    }
    return QString::number(d / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

H5DatasetInfo::H5DatasetInfo(hdf5::H5Dataset& dataset) : name(dataset.name()), shape(dataset.shape())
{
    // An unknown filter or unreadable property fails only this dataset's details.
    try {
        // Properties read before a failure keep their values, but getDatasetInfo leaves them out
        // once error is set.
        dataType = dataset.dataType();
        layout = dataset.layout();
        chunks = dataset.getChunkSize();
        filter = dataset.getFilter();
        storageSize = dataset.storageSize();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // Placed after the try block, so a dataset with unreadable storage details still has its
    // attributes sorted. The braces bind members by position and must follow the field order of
    // AttributeSorting.
    processAttributes(dataset.attr(),
                      {attributes, netCDF4Attributes, dimensionList, referenceList, internalAttributes});
}

namespace {

using DimensionNames = std::map<std::int64_t, std::vector<std::string>>;

void addFilterInfo(MetaMap& info, const hdf5::FilterSettings& filter)
{
    using hdf5::H5Z_filter_t;
    // These two filters are reported as compression together with their settings; the others are
    // named separately under Filter.
    if (filter.filter == H5Z_filter_t::DEFLATE || filter.filter == H5Z_filter_t::SZIP) {
        info["Compression"] = utf8(hdf5::displayName(filter.filter));
        for (const auto& [key, value] : filter.compressionInfo()) {
            info[utf8(key)] = utf8(value);
        }
        return;
    }
    info["Compression"] = "No Compression";
    if (filter.filter == H5Z_filter_t::OTHER) {
        // A plugin filter is known by its id and the name the file stores for it.
        info["Filter"] = utf8(filter.filterName.isEmpty() ? QStringLiteral("Unnamed filter") : filter.filterName);
        info["Filter id"] = filter.filterId;
    } else if (filter.filter != H5Z_filter_t::NONE) {
        info["Filter"] = utf8(hdf5::displayName(filter.filter));
    }
}

MetaMap dimensionScales(const DimensionNames& dimensionList, const DimensionNames& referenceList)
{
    MetaMap scales = MetaMap::object();
    const auto toMap = [](const DimensionNames& m) {
        MetaMap out = MetaMap::object();
        for (const auto& [d, names] : m) {
            // JSON object keys are strings, so dimension 0 with the name x becomes {"0": ["x"]}.
            out[std::to_string(d)] = names;
        }
        return out;
    };
    if (!dimensionList.empty()) {
        scales["Dimension List"] = toMap(dimensionList);
    }
    if (!referenceList.empty()) {
        scales["Reference List"] = toMap(referenceList);
    }
    return scales;
}

}  // namespace

MetaMap H5DatasetInfo::getDatasetInfo() const
{
    MetaMap info = MetaMap::object();
    info["name"] = utf8(name);
    info["shape"] = shape;
    if (!error.isEmpty()) {
        // The remaining fields may still hold their defaults at this point, so the reason is shown
        // in their place.
        info["Error"] = utf8(error);
        return info;
    }
    info["dataType"] = utf8(dataType);
    info["layout"] = utf8(hdf5::displayName(layout));
    if (!chunks.empty()) {
        info["chunks"] = chunks;
    }
    addFilterInfo(info, filter);
    info["storageSize"] = utf8(convertToHumanReadableSize(storageSize));
    if (!dimensionList.empty() || !referenceList.empty()) {
        info["HDF5 Dimension Scales"] = dimensionScales(dimensionList, referenceList);
    }
    if (!netCDF4Attributes.empty()) {
        info["NetCDF4 Attributes"] = netCDF4Attributes;
    }
    if (!internalAttributes.empty()) {
        info["Internal Attributes"] = internalAttributes;
    }
    // The plain attributes are not part of this result; H5GroupInfo puts them into its attribute
    // tree.
    return info;
}

// The temporary set lives until the delegated constructor returns, which covers the whole
// recursive walk. No reference to it may be kept beyond that.
H5GroupInfo::H5GroupInfo(hdf5::H5Group& group) : H5GroupInfo(group, *std::make_unique<std::set<hdf5::ObjectKey>>()) {}

H5GroupInfo::H5GroupInfo(hdf5::H5Group& group, std::set<hdf5::ObjectKey>& visited)
    : name(group.path()), brokenLinks(group.brokenLinks())
{
    // Registered before any child is opened, so a link from below back to this group is
    // recognised.
    visited.insert(group.key());
    // processAttributes needs a place for dimension data; for a group that data is dropped.
    std::map<std::int64_t, std::vector<std::string>> scratchDims;
    std::map<std::int64_t, std::vector<std::string>> scratchRefs;
    processAttributes(group.attr(), {attributes, netCDF4Attributes, scratchDims, scratchRefs, internalAttributes});
    // A child that cannot be opened is shown as a broken link; the rest of the group stays readable.
    const auto openChild = [&](const QString& child) -> std::optional<hdf5::H5Object> {
        try {
            return group[child];
        } catch (const std::exception& e) {
            // The reason for the failure takes the place of the link's target and so appears under
            // "Broken link".
            brokenLinks.push_back(hdf5::BrokenLink{child, QString::fromUtf8(e.what())});
            return std::nullopt;
        }
    };
    for (const auto& child : group.groups()) {
        if (auto object = openChild(child)) {
            auto& sub = *std::get<std::shared_ptr<hdf5::H5Group>>(*object);
            if (visited.contains(sub.key())) {
                continue;  // walked before under another path
            }
            // Builds the child's whole subtree before the next sibling, sharing the visited set,
            // so a group reachable by two paths appears under the first one walked.
            groups.emplace_back(sub, visited);
        }
    }
    for (const auto& child : group.datasets()) {
        if (auto object = openChild(child)) {
            datasets.emplace_back(*std::get<std::shared_ptr<hdf5::H5Dataset>>(*object));
        }
    }
    // A child's attributes already include those of its descendants, so copying one level carries
    // the subtree up. The key is the child's path, which is what name holds for a group.
    for (const auto& child : groups) {
        attributes[utf8(child.name)] = child.attributes;
    }
    if (!netCDF4Attributes.empty()) {
        h5Info["NetCDF4 Attributes"] = netCDF4Attributes;
    }
    if (!internalAttributes.empty()) {
        h5Info["Internal Attributes"] = internalAttributes;
    }
    for (const auto& dataset : datasets) {
        // A dataset without plain attributes adds nothing to the tree, though its storage details
        // are still listed. The group's own attributes were filed earlier, so a dataset with the
        // same name as one replaces it.
        if (!dataset.attributes.empty()) {
            attributes[utf8(dataset.name)] = dataset.attributes;
        }
        h5Info[utf8(dataset.name)] = dataset.getDatasetInfo();
    }
    // Has to follow the openChild calls, which may have added links.
    for (const auto& link : brokenLinks) {
        h5Info[utf8(link.name)] = MetaMap{{"name", utf8(link.name)}, {"Broken link", utf8(link.target)}};
    }
}

HDF5MetaData getHDF5MetaData(const QString& path)
{
    auto file = hdf5::H5File::open(path);
    HDF5MetaData result;
    try {
        auto root = file->group();
        H5GroupInfo info(*root);
        // info holds plain values and no file handles, so the file can be closed before they are
        // moved out.
        file->close();
        result.attributes = std::move(info.attributes);
        result.h5Info = std::move(info.h5Info);
    } catch (...) {
        file->close();
        throw;
    }
    // The lowercase name is tried first. A match must be an object, such as JSON text expanded by
    // plainValue; a plain string stays among the attributes. The value is copied before erase,
    // which invalidates the iterator, and the loop ends there.
    for (const char* key : {"snapshot", "Snapshot"}) {
        const auto it = result.attributes.find(key);
        if (it != result.attributes.end() && it->is_object()) {
            result.snapshot = *it;
            result.attributes.erase(key);
            break;
        }
    }
    return result;
}

}  // namespace sondrix::plotengine
