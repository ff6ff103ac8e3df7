/*
 * Walks an HDF5 file depth first and builds a PlotItem for datasets that name their dimensions,
 * either as coordinate names in a text attribute or as references in DIMENSION_LIST.
 * getPlotItemsFromH5 starts at the root; itemsOfGroup and appendSubgroupItems call each other down
 * the tree and share a set of visited groups. The helpers report unsuitable attributes by
 * throwing, and the per-dataset handler in itemsOfGroup turns that into a log entry so the walk
 * goes on.
 */
#include "plotengine/engine/plot_content_fetcher.h"

#include <set>
#include <stdexcept>

#include <QRegularExpression>

#include "core/record_log.h"
#include "hdf5/hdf5_errors.h"

namespace sondrix::plotengine {

namespace {

core::NamedLogger& log()
{
    return core::NamedLogger::get(QStringLiteral("netcdf4_agent"));
}

QString textAttr(const hdf5::AttributeMgr& attr, const QString& name)
{
    const auto value = attr[name];
    if (value.is<QString>()) {
        return value.get<QString>();
    }
    // A list holding a single text counts as that text; a longer list, a number or another type
    // throws.
    if (value.is<QStringList>() && value.get<QStringList>().size() == 1) {
        return value.get<QStringList>().front();
    }
    throw std::invalid_argument("Attribute " + name.toStdString() + " is not a text");
}

// An absent attribute gives nullopt, but one of the wrong type throws, which in itemsOfGroup costs
// the dataset its plot item.
std::optional<QString> optionalText(const hdf5::AttributeMgr& attr, const QString& name)
{
    if (!attr.contains(name)) {
        return std::nullopt;
    }
    return textAttr(attr, name);
}

bool isOne(const hdf5::AttrValue& v)
{
    if (v.is<std::int64_t>()) {
        return v.get<std::int64_t>() == 1;
    }
    if (v.is<double>()) {
        return v.get<double>() == 1.0;
    }
    return false;
}

// 1, or a list whose first element is 1.
bool isStdMarker(const hdf5::AttrValue& v)
{
    if (isOne(v)) {
        return true;
    }
    // The first element decides: [1, 0] is a marker, while [0, 1] and an empty list are not.
    if (const auto integers = v.integers()) {
        return !integers->empty() && integers->front() == 1;
    }
    return std::visit(
        [](const auto& list) {
            using T = std::decay_t<decltype(list)>;
            if constexpr (std::is_same_v<T, std::vector<float>> || std::is_same_v<T, std::vector<double>>) {
                return !list.empty() && list.front() == 1;
            } else if constexpr (std::is_same_v<T, hdf5::AttrList>) {
                return !list.empty() && isOne(list.front());
            } else {
                return false;
            }
        },
        v.value);
}

// Follows the first element through nested lists, so of several scales attached to one dimension
// the first is used: [a, b] gives a. An empty list or another type throws.
std::shared_ptr<hdf5::H5Dataset> firstReference(const hdf5::AttrValue& entry)
{
    if (entry.is<std::shared_ptr<hdf5::H5Dataset>>()) {
        return entry.get<std::shared_ptr<hdf5::H5Dataset>>();
    }
    if (entry.is<hdf5::AttrList>() && !entry.get<hdf5::AttrList>().empty()) {
        return firstReference(entry.get<hdf5::AttrList>().front());
    }
    throw std::invalid_argument("DIMENSION_LIST entry does not refer to a dataset");
}

// Turns /run/voltage into voltage; a path without a slash comes back whole.
QString lastComponent(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

DataType typeOf(hdf5::H5Dataset& dataset)
{
    // A compound type is what marks complex data here; other types, integers included, are offered
    // as double.
    return dataset.dataType() == QStringLiteral("Compound") ? DataType::complex : DataType::double_;
}

}  // namespace

// The netCDF library writes this sentence into NAME, followed by the dimension's length, hence the
// comparison by prefix.
bool isDimensionWithoutVariable(const hdf5::H5Dataset& dataset)
{
    static const QString marker = QStringLiteral("This is a netCDF dimension but not a netCDF variable.");
    const auto& attr = dataset.attr();
    if (!attr.contains(QStringLiteral("NAME"))) {
        return false;
    }
    try {
        return textAttr(attr, QStringLiteral("NAME")).startsWith(marker);
    } catch (const std::exception&) {
        return false;  // a "NAME" that is no text marks nothing
    }
}

// long_name wins over NAME, and NAME over the last part of the path. A NAME with the netCDF marker
// is passed over, as it would otherwise become the label. If the attribute chosen is not a text,
// the call throws and does not fall back to the next choice.
std::pair<QString, QString> getLabelAndUnit(hdf5::H5Dataset& dataset)
{
    const auto& attr = dataset.attr();
    QString label = lastComponent(dataset.path());
    if (attr.contains(QStringLiteral("long_name"))) {
        label = textAttr(attr, QStringLiteral("long_name"));
    } else if (attr.contains(QStringLiteral("NAME")) && !isDimensionWithoutVariable(dataset)) {
        label = textAttr(attr, QStringLiteral("NAME"));
    }
    // Stays empty when neither spelling is present.
    QString unit;
    if (attr.contains(QStringLiteral("units"))) {
        unit = textAttr(attr, QStringLiteral("units"));
    } else if (attr.contains(QStringLiteral("unit"))) {
        unit = textAttr(attr, QStringLiteral("unit"));
    }
    return {label, unit};
}

namespace {

// The coordinate datasets of an xarray-style variable, or those its DIMENSION_LIST refers to.
std::vector<std::shared_ptr<hdf5::H5Dataset>> dimensionDatasets(hdf5::H5Dataset& dataset, hdf5::H5Group& group,
                                                                DataSourceType layout)
{
    const auto& attr = dataset.attr();
    std::vector<std::shared_ptr<hdf5::H5Dataset>> dimDatasets;
    if (layout == DataSourceType::xArray) {
        // Names are looked up in the given group, and their order is kept because dimensionsOf
        // assigns axes by position: "dim_0 dim_1" makes dim_0 the y axis and dim_1 the x axis.
        const QStringList names = textAttr(attr, QStringLiteral("coordinates")).split(QLatin1Char(' '));
        for (const auto& name : names) {
            auto object = group[name];
            const auto* d = std::get_if<std::shared_ptr<hdf5::H5Dataset>>(&object);
            if (!d) {
                throw std::invalid_argument("Coordinate " + name.toStdString() + " is not a dataset");
            }
            dimDatasets.push_back(*d);
        }
        return dimDatasets;
    }
    // itemsOfGroup checks for the attribute beforehand, so this error is for direct callers of
    // getPlotItemFromDataset.
    if (!attr.contains(QStringLiteral("DIMENSION_LIST"))) {
        throw hdf5::Hdf5TextError(QStringLiteral("AttributeError : DIMENSION_LIST does not exist."));
    }
    const auto value = attr[QStringLiteral("DIMENSION_LIST")];
    if (!value.is<hdf5::AttrList>()) {
        throw std::invalid_argument("DIMENSION_LIST is not a list");
    }
    for (const auto& entry : value.get<hdf5::AttrList>()) {
        // An entry without a usable reference throws; leaving it out would shift later dimensions
        // onto the wrong axes.
        dimDatasets.push_back(firstReference(entry));
    }
    return dimDatasets;
}

// One dimension per dataset (each closed once read): a single one is x; of more, the first is y, the second
// x and the rest are averaged.
std::vector<DimInfo> dimensionsOf(const std::vector<std::shared_ptr<hdf5::H5Dataset>>& dimDatasets)
{
    std::vector<DimInfo> dims;
    const auto n = dimDatasets.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto& dim = *dimDatasets[i];
        const auto [dimLabel, dimUnit] = getLabelAndUnit(dim);
        // Label, unit and path are all taken before close, after which the handle is not used
        // here.
        const QString path = dim.path();
        dim.close();
        AxisSelectionType type = AxisSelectionType::average;
        // The single case is tested first, since index 0 would otherwise make it y. Three datasets
        // come out as yAxis, xAxis, average.
        if (n == 1) {
            type = AxisSelectionType::xAxis;
        } else if (i == 0) {
            type = AxisSelectionType::yAxis;
        } else if (i == 1) {
            type = AxisSelectionType::xAxis;
        }
        dims.emplace_back(path, dimLabel, dimUnit, AxisSelection(type, 0, AverageRange{0, {}}));
    }
    return dims;
}

}  // namespace

PlotItem getPlotItemFromDataset(hdf5::H5Dataset& dataset, hdf5::H5Group& group, DataSourceType layout, DataType dType)
{
    const auto& attr = dataset.attr();
    const auto [label, unit] = getLabelAndUnit(dataset);
    const auto stdName = optionalText(attr, QStringLiteral("__std"));
    const auto join = optionalText(attr, QStringLiteral("__join_plot"));
    // The main entry carries the short name, while the PlotItem below gets the full path.
    DimInfo main(lastComponent(dataset.path()), label, unit, AxisSelection(AxisSelectionType::notApplicable), dType,
                 stdName);
    std::vector<DimInfo> dims = dimensionsOf(dimensionDatasets(dataset, group, layout));
    const auto file = group.file();
    return PlotItem(file ? file->path() : QString(), dataset.path(), std::move(main), std::move(dims), join);
}

namespace {

using VisitedGroups = std::set<hdf5::ObjectKey>;

std::vector<PlotItem> itemsOfGroup(hdf5::H5Group& group, VisitedGroups& visited);

// The items of a subgroup: none, with a warning, when it cannot be opened or was walked before (a link
// back up the tree would otherwise be walked without end).
void appendSubgroupItems(hdf5::H5Group& group, const QString& name, VisitedGroups& visited,
                         std::vector<PlotItem>& items)
{
    std::shared_ptr<hdf5::H5Group> sub;
    try {
        sub = std::get<std::shared_ptr<hdf5::H5Group>>(group[name]);
        // insert tests and marks the group in one step, before it is walked. The key stands for
        // the object and not its path, so a group linked as /a and /b is listed under whichever
        // comes first.
        if (!visited.insert(sub->key()).second) {
            log().fine(QStringLiteral("Group ") + sub->path() +
                       QStringLiteral(" was listed before under another path"));
            sub->close();
            return;
        }
    } catch (const std::exception& e) {
        // The failure costs this subgroup alone; its siblings are still listed.
        log().warning(QStringLiteral("Cannot list the group ") + group.path() + name, QString::fromUtf8(e.what()));
        return;
    }
    for (auto& item : itemsOfGroup(*sub, visited)) {
        items.push_back(std::move(item));
    }
}

std::vector<PlotItem> itemsOfGroup(hdf5::H5Group& group, VisitedGroups& visited)
{
    std::vector<PlotItem> items;
    // Items from subgroups come before the group's own.
    for (const auto& name : group.groups()) {
        appendSubgroupItems(group, name, visited, items);
    }
    // One dataset named like dim_0 is enough to try the xarray reading; dim_x does not match, as
    // the rest must be digits.
    static const QRegularExpression dimName(QStringLiteral("^dim_[0-9]+$"));
    bool xArray = false;
    for (const auto& name : group.datasets()) {
        if (dimName.match(name).hasMatch()) {
            xArray = true;
            break;
        }
    }

    const auto collect = [&](DataSourceType layout, const QString& marker) {
        // Counts this pass alone: items already holds the subgroups' entries, so its size could
        // not tell whether the pass found anything.
        std::size_t added = 0;
        for (const auto& name : group.datasets()) {
            // Opening, reading and building share one handler, so a failure drops this dataset and
            // the loop continues.
            try {
                auto object = group[name];
                auto& dataset = *std::get<std::shared_ptr<hdf5::H5Dataset>>(object);
                const auto& attr = dataset.attr();
                if (attr.contains(marker)) {
                    bool skip = false;
                    if (attr.contains(QStringLiteral("__is_std")) && isStdMarker(attr[QStringLiteral("__is_std")])) {
                        if (layout == DataSourceType::xArray) {
                            // A dataset marked by "__is_std" is offered only with two or more
                            // dimensions: "dim_0" splits into one name and is skipped, "dim_0
                            // dim_1" into two and is kept.
                            skip = textAttr(attr, marker).split(QLatin1Char(' ')).size() < 2;
                        } else {
                            const auto dl = attr[marker];
                            skip = !dl.is<hdf5::AttrList>() || dl.get<hdf5::AttrList>().size() <= 1;
                        }
                    }
                    if (!skip) {
                        items.push_back(getPlotItemFromDataset(dataset, group, layout, typeOf(dataset)));
                        ++added;
                    }
                }
                dataset.close();
            } catch (const std::exception& e) {
                log().warning(QStringLiteral("Cannot offer a plot for ") + group.path() + name,
                              QString::fromUtf8(e.what()));
            }
        }
        return added;
    };
    // A group that looks xarray-style but yields nothing is tried again by DIMENSION_LIST. The
    // first pass then added no item, so the second cannot repeat one.
    if (xArray && collect(DataSourceType::xArray, QStringLiteral("coordinates")) > 0) {
        return items;
    }
    collect(DataSourceType::normal, QStringLiteral("DIMENSION_LIST"));
    return items;
}

}  // namespace

std::vector<PlotItem> getPlotItemsFromGroup(hdf5::H5Group& group)
{
    // itemsOfGroup registers subgroups but not the group it is given, so the start is entered
    // here; otherwise a link back to it would list its items twice.
    VisitedGroups visited{group.key()};
    return itemsOfGroup(group, visited);
}

std::vector<PlotItem> getPlotItemsFromH5(hdf5::H5File& file)
{
    // Held until the walk ends, because the walk borrows the group by reference.
    auto root = file.group();
    return getPlotItemsFromGroup(*root);
}

}  // namespace sondrix::plotengine
