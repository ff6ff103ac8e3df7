#include "plotengine/engine/plot_content_fetcher.h"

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
    if (value.is<QStringList>() && value.get<QStringList>().size() == 1) {
        return value.get<QStringList>().front();
    }
    throw std::invalid_argument("Attribute " + name.toStdString() + " is not a text");
}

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
    return std::visit(
        [](const auto& list) {
            using T = std::decay_t<decltype(list)>;
            if constexpr (std::is_same_v<T, std::vector<std::int8_t>> || std::is_same_v<T, std::vector<std::int16_t>> ||
                          std::is_same_v<T, std::vector<std::int32_t>> ||
                          std::is_same_v<T, std::vector<std::int64_t>> || std::is_same_v<T, std::vector<float>> ||
                          std::is_same_v<T, std::vector<double>>) {
                return !list.empty() && list.front() == 1;
            } else if constexpr (std::is_same_v<T, hdf5::AttrList>) {
                return !list.empty() && isOne(list.front());
            } else {
                return false;
            }
        },
        v.value);
}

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

QString lastComponent(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

DataType typeOf(hdf5::H5Dataset& dataset)
{
    return dataset.dataType() == QStringLiteral("Compound") ? DataType::complex : DataType::double_;
}

}  // namespace

std::pair<QString, QString> getLabelAndUnit(hdf5::H5Dataset& dataset)
{
    const auto& attr = dataset.attr();
    QString label = lastComponent(dataset.path());
    if (attr.contains(QStringLiteral("long_name"))) {
        label = textAttr(attr, QStringLiteral("long_name"));
    } else if (attr.contains(QStringLiteral("NAME"))) {
        label = textAttr(attr, QStringLiteral("NAME"));
    }
    QString unit;
    if (attr.contains(QStringLiteral("units"))) {
        unit = textAttr(attr, QStringLiteral("units"));
    } else if (attr.contains(QStringLiteral("unit"))) {
        unit = textAttr(attr, QStringLiteral("unit"));
    }
    return {label, unit};
}

PlotItem getPlotItemFromDataset(hdf5::H5Dataset& dataset, hdf5::H5Group& group, DataSourceType layout, DataType dType)
{
    const auto& attr = dataset.attr();
    const auto [label, unit] = getLabelAndUnit(dataset);
    const auto stdName = optionalText(attr, QStringLiteral("__std"));
    const auto join = optionalText(attr, QStringLiteral("__join_plot"));
    DimInfo main(lastComponent(dataset.path()), label, unit, AxisSelection(AxisSelectionType::notApplicable), dType,
                 stdName);

    std::vector<std::shared_ptr<hdf5::H5Dataset>> dimDatasets;
    if (layout == DataSourceType::xArray) {
        const QStringList names = textAttr(attr, QStringLiteral("coordinates")).split(QLatin1Char(' '));
        for (const auto& name : names) {
            auto object = group[name];
            const auto* d = std::get_if<std::shared_ptr<hdf5::H5Dataset>>(&object);
            if (!d) {
                throw std::invalid_argument("Coordinate " + name.toStdString() + " is not a dataset");
            }
            dimDatasets.push_back(*d);
        }
    } else {
        if (!attr.contains(QStringLiteral("DIMENSION_LIST"))) {
            throw hdf5::Hdf5TextError(QStringLiteral("AttributeError : DIMENSION_LIST does not exist."));
        }
        const auto value = attr[QStringLiteral("DIMENSION_LIST")];
        if (!value.is<hdf5::AttrList>()) {
            throw std::invalid_argument("DIMENSION_LIST is not a list");
        }
        for (const auto& entry : value.get<hdf5::AttrList>()) {
            dimDatasets.push_back(firstReference(entry));
        }
    }

    std::vector<DimInfo> dims;
    const auto n = dimDatasets.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto& dim = *dimDatasets[i];
        const auto [dimLabel, dimUnit] = getLabelAndUnit(dim);
        const QString path = dim.path();
        dim.close();
        AxisSelectionType type = AxisSelectionType::average;
        if (n == 1) {
            type = AxisSelectionType::xAxis;
        } else if (i == 0) {
            type = AxisSelectionType::yAxis;
        } else if (i == 1) {
            type = AxisSelectionType::xAxis;
        }
        dims.emplace_back(path, dimLabel, dimUnit, AxisSelection(type, 0, AverageRange{0, {}}));
    }
    const auto file = group.file();
    return PlotItem(file ? file->path() : QString(), dataset.path(), std::move(main), std::move(dims), join);
}

std::vector<PlotItem> getPlotItemsFromGroup(hdf5::H5Group& group)
{
    std::vector<PlotItem> items;
    for (const auto& name : group.groups()) {
        auto object = group[name];
        auto sub = getPlotItemsFromGroup(*std::get<std::shared_ptr<hdf5::H5Group>>(object));
        for (auto& item : sub) {
            items.push_back(std::move(item));
        }
    }
    static const QRegularExpression dimName(QStringLiteral("^dim_[0-9]+$"));
    bool xArray = false;
    for (const auto& name : group.datasets()) {
        if (dimName.match(name).hasMatch()) {
            xArray = true;
            break;
        }
    }

    const auto collect = [&](DataSourceType layout, const QString& marker) {
        std::size_t added = 0;
        for (const auto& name : group.datasets()) {
            try {
                auto object = group[name];
                auto& dataset = *std::get<std::shared_ptr<hdf5::H5Dataset>>(object);
                const auto& attr = dataset.attr();
                if (attr.contains(marker)) {
                    bool skip = false;
                    if (attr.contains(QStringLiteral("__is_std")) && isStdMarker(attr[QStringLiteral("__is_std")])) {
                        if (layout == DataSourceType::xArray) {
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
    if (xArray && collect(DataSourceType::xArray, QStringLiteral("coordinates")) > 0) {
        return items;
    }
    collect(DataSourceType::normal, QStringLiteral("DIMENSION_LIST"));
    return items;
}

std::vector<PlotItem> getPlotItemsFromH5(hdf5::H5File& file)
{
    auto root = file.group();
    return getPlotItemsFromGroup(*root);
}

}  // namespace sondrix::plotengine
