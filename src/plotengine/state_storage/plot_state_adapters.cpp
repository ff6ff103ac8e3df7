/*
 * Translates plot states to and from stored records, one adapter per type. Larger types are
 * written as numbered fields whose values may be records themselves, so writing a PlotState
 * descends through its items, dimensions and axis selections, and reading builds the same tree
 * from the leaves up. Enums, colours, colour stops and integer sets are written as bare values in
 * a fixed order instead. Each write and its read must agree on field numbers, order and types;
 * where a reader tolerates a missing field, it does so with an explicit check. All adapters are
 * stateless and enter the store through one registration function.
 */
#include "plotengine/state_storage/plot_state_adapters.h"

#include <memory>
#include <vector>

#include "plotmodel/plot_state.h"

namespace sondrix::plotengine {

using namespace plotmodel;

namespace {

using core::BoxList;
using core::BoxMap;
using core::BoxReader;
using core::BoxRecord;
using core::BoxValue;
using core::BoxWriter;
using Fields = std::vector<std::pair<int, BoxValue>>;

// Looks a field up without inserting it. A missing index gives a shared null value, static because
// the function returns a reference; callers can therefore test an absent field with isNull() or
// is<T>() just like a stored null. The reference to a present field lives only as long as the map,
// so readers keep the result of readFields() in a local.
const BoxValue& field(const std::map<int, BoxValue>& fields, int index)
{
    static const BoxValue null;
    const auto it = fields.find(index);
    return it == fields.end() ? null : it->second;
}

// Unwraps a nested record. The result refers into the given value, so readers copy it into the
// object they build before their field map goes away.
template <typename T>
const T& recordOf(const BoxValue& value)
{
    return value.get<BoxRecord>().as<T>();
}

// Bridges the untyped record interface of the store and typed bodies: write() unwraps the record
// to a T, and read() wraps the T built by readBody() in a shared, constant object. Id serves both
// as the adapter's type number and as the number of the record it returns, so the two cannot drift
// apart. Subclasses supply just the two bodies.
template <typename T, int Id>
class Adapter : public core::BoxAdapter {
public:
    int typeId() const override { return Id; }
    void write(BoxWriter& writer, const BoxRecord& record) const override { writeBody(writer, record.as<T>()); }
    BoxRecord read(BoxReader& reader) const override
    {
        return BoxRecord::own<T>(Id, std::make_shared<const T>(readBody(reader)));
    }

protected:
    virtual void writeBody(BoxWriter& writer, const T& value) const = 0;
    virtual T readBody(BoxReader& reader) const = 0;
};

class AxisSelectionTypeAdapter : public Adapter<AxisSelectionType, record_type::axisSelectionType> {
    void writeBody(BoxWriter& w, const AxisSelectionType& v) const override
    {
        // The enumerator's number is what gets stored, so reordering the enumerators would change
        // the meaning of existing records.
        w.writeByte(static_cast<std::uint8_t>(v));
    }
    AxisSelectionType readBody(BoxReader& r) const override
    {
        const int index = r.readByte();
        // A number above notApplicable falls back to xAxis instead of producing an invalid
        // enumerator. The bound assumes notApplicable is the highest one: an enumerator added
        // after it would be written correctly but read back as xAxis until the bound moves.
        return index <= static_cast<int>(AxisSelectionType::notApplicable) ? static_cast<AxisSelectionType>(index)
                                                                           : AxisSelectionType::xAxis;
    }
};

class ComplexMappingModeAdapter : public Adapter<ComplexMappingMode, record_type::complexMappingMode> {
    void writeBody(BoxWriter& w, const ComplexMappingMode& v) const override
    {
        w.writeByte(static_cast<std::uint8_t>(v));
    }
    ComplexMappingMode readBody(BoxReader& r) const override
    {
        // Same scheme as for the axis selection type: customAngle is the upper bound, and a larger
        // number reads as real. A new mode placed after customAngle needs the bound changed with
        // it.
        const int index = r.readByte();
        return index <= static_cast<int>(ComplexMappingMode::customAngle) ? static_cast<ComplexMappingMode>(index)
                                                                          : ComplexMappingMode::real;
    }
};

class AxisSelectionAdapter : public Adapter<AxisSelection, record_type::axisSelection> {
    void writeBody(BoxWriter& w, const AxisSelection& v) const override
    {
        // The range is stored as a two-element list with null for an open end. A range from 5 with
        // no stop becomes [5, null], and one from 5 to 20 becomes [5, 20].
        w.writeFields({{0, BoxRecord::borrow(record_type::axisSelectionType, v.type)},
                       {1, BoxValue(v.sliceIndex)},
                       {2, BoxList{BoxValue(v.range.start), v.range.stop ? BoxValue(*v.range.stop) : BoxValue()}}});
    }
    AxisSelection readBody(BoxReader& r) const override
    {
        const auto f = r.readFields();
        AxisSelection s(recordOf<AxisSelectionType>(field(f, 0)));
        s.sliceIndex = field(f, 1).toInt();
        const auto& range = field(f, 2).get<BoxList>();
        // Only a list of exactly two elements replaces the range; with another length the
        // selection keeps the range its constructor gave it. A null start reads as 0 and a null
        // stop as no stop, so [null, 20] becomes 0 to 20.
        if (range.size() == 2) {
            s.range.start = range[0].isNull() ? 0 : range[0].toInt();
            s.range.stop = range[1].isNull() ? std::nullopt : std::optional<std::int64_t>(range[1].toInt());
        }
        return s;
    }
};

class DimInfoAdapter : public Adapter<DimInfo, record_type::dimInfo> {
    void writeBody(BoxWriter& w, const DimInfo& v) const override
    {
        // Fields 5 and 6 are optional texts, stored as null when empty of a value and read back
        // through toOptionalText(). The data type is not among the stored fields.
        w.writeFields({{0, v.name},
                       {1, v.label},
                       {2, v.unit},
                       {3, v.scale},
                       {4, BoxRecord::borrow(record_type::axisSelection, v.axisSelection)},
                       {5, BoxValue::orNull(v.datasetNameOfYErrVar)},
                       {6, BoxValue::orNull(v.extraName)}});
    }
    DimInfo readBody(BoxReader& r) const override
    {
        const auto f = r.readFields();
        // The unit goes into the constructor empty and is assigned afterwards together with the
        // scale, so the constructor has no unit text to work on. With no data type stored, every
        // dimension is rebuilt as double_.
        DimInfo d(field(f, 0).get<QString>(), field(f, 1).get<QString>(), QString(),
                  recordOf<AxisSelection>(field(f, 4)), DataType::double_, field(f, 5).toOptionalText());
        // Unit and scale are stored already reduced; take them as they stand.
        d.unit = field(f, 2).get<QString>();
        d.scale = field(f, 3).toDouble();
        d.extraName = field(f, 6).toOptionalText();
        return d;
    }
};

// Collects the active dimensions through the item's own accessor, in active order, which can
// differ from the full list in dims that field 4 holds.
BoxList activeDimList(const PlotItem& item)
{
    BoxList list;
    for (std::size_t i = 0; i < item.activeDimCount(); ++i) {
        list.push_back(BoxRecord::borrow(record_type::dimInfo, item.activeDim(i)));
    }
    return list;
}

BoxList dimList(const std::vector<DimInfo>& dims)
{
    BoxList list;
    for (const auto& d : dims) {
        list.push_back(BoxRecord::borrow(record_type::dimInfo, d));
    }
    return list;
}

// A PlotItem has no default value, so this adapter is written without the value template.
class PlotItemAdapter : public core::BoxAdapter {
public:
    int typeId() const override { return record_type::plotItem; }
    void write(BoxWriter& w, const BoxRecord& record) const override
    {
        const auto& v = record.as<PlotItem>();
        // Fields 3 and 6 are written, but read() below does not use them: it rebuilds the item
        // from the paths, the main variable, all dimensions and the locked positions. A change to
        // field 3 or 6 alone therefore has no effect on a loaded item.
        w.writeFields({{0, v.filePath},
                       {1, v.datasetPath},
                       {2, BoxRecord::borrow(record_type::dimInfo, v.mainVariable)},
                       {3, activeDimList(v)},
                       {4, dimList(v.dims)},
                       {5, v.lockedDimensions},
                       {6, BoxValue(v.nDim)}});
    }
    BoxRecord read(BoxReader& r) const override
    {
        const auto f = r.readFields();
        // The active dimensions (field 3) follow again from dims and the locked positions.
        std::vector<DimInfo> dims;
        // The order of the list must be kept, since the locked values in field 5 are positions
        // among these dimensions.
        for (const auto& d : field(f, 4).get<BoxList>()) {
            dims.push_back(recordOf<DimInfo>(d));
        }
        const auto& lockedValue = field(f, 5);
        std::vector<std::int64_t> locked;
        // A missing or null field 5, or one of another type, gives an item with no locked
        // dimensions.
        if (lockedValue.is<std::vector<std::int64_t>>()) {
            locked = lockedValue.get<std::vector<std::int64_t>>();
        }
        auto item = std::make_shared<const PlotItem>(field(f, 0).get<QString>(), field(f, 1).get<QString>(),
                                                     recordOf<DimInfo>(field(f, 2)), std::move(dims), std::nullopt,
                                                     std::move(locked));
        return BoxRecord::own<PlotItem>(record_type::plotItem, std::move(item));
    }
};

class ComplexMappingAdapter : public Adapter<ComplexMapping, record_type::complexMapping> {
    void writeBody(BoxWriter& w, const ComplexMapping& v) const override
    {
        w.writeFields({{0, BoxRecord::borrow(record_type::complexMappingMode, v.mode)}, {1, v.rotationAngle}});
    }
    // Starts from a default mapping and overwrites both members. An unknown mode number has
    // already become real in the mode's own adapter by the time it is copied here.
    ComplexMapping readBody(BoxReader& r) const override
    {
        const auto f = r.readFields();
        ComplexMapping m;
        m.mode = recordOf<ComplexMappingMode>(field(f, 0));
        m.rotationAngle = field(f, 1).toDouble();
        return m;
    }
};

class PlotSettingsAdapter : public Adapter<PlotSettings, record_type::plotSettings> {
    void writeBody(BoxWriter& w, const PlotSettings& v) const override
    {
        // Each flag has its own field number, and the reader below repeats these numbers by hand;
        // a new setting needs an unused number in both places.
        w.writeFields({{0, v.returnFFT},
                       {1, v.returnHistogram},
                       {2, v.returnCorrelation},
                       {3, v.xLog},
                       {4, v.yLog},
                       {5, v.zLog},
                       {6, BoxValue(v.histBins)},
                       {7, BoxRecord::borrow(record_type::complexMapping, v.complexMapping)}});
    }
    PlotSettings readBody(BoxReader& r) const override
    {
        const auto f = r.readFields();
        PlotSettings s;
        s.returnFFT = field(f, 0).get<bool>();
        s.returnHistogram = field(f, 1).get<bool>();
        s.returnCorrelation = field(f, 2).get<bool>();
        s.xLog = field(f, 3).get<bool>();
        s.yLog = field(f, 4).get<bool>();
        s.zLog = field(f, 5).get<bool>();
        s.histBins = field(f, 6).toInt();
        // A record without field 7 keeps the default complex mapping of PlotSettings. Fields 0 to
        // 6 have no such check and are expected in every record.
        if (f.count(7)) {
            s.complexMapping = recordOf<ComplexMapping>(field(f, 7));
        }
        return s;
    }
};

class LimitSelectionAdapter : public Adapter<LimitSelection, record_type::limitSelection> {
    void writeBody(BoxWriter& w, const LimitSelection& v) const override { w.writeFields({{0, v.min}, {1, v.max}}); }
    LimitSelection readBody(BoxReader& r) const override
    {
        const auto f = r.readFields();
        return LimitSelection{field(f, 0).toDouble(), field(f, 1).toDouble()};
    }
};

class ColorStopAdapter : public Adapter<ColorStop, record_type::colorStop> {
    void writeBody(BoxWriter& w, const ColorStop& v) const override
    {
        // No field numbers are written here: the position comes first, then the 32-bit colour, and
        // the reader must take them in that order. Adding or swapping a member would shift
        // everything read after it.
        w.writeDouble(v.position);
        w.writeU32(v.color);
    }
    ColorStop readBody(BoxReader& r) const override
    {
        ColorStop s;
        s.position = r.readDouble();
        s.color = r.readU32();
        return s;
    }
};

// The colour is a single 32-bit number with no field table, so its whole layout is the bit order
// of argb.
class ColorAdapter : public Adapter<BoxColor, record_type::color> {
    void writeBody(BoxWriter& w, const BoxColor& v) const override { w.writeU32(v.argb); }
    BoxColor readBody(BoxReader& r) const override { return BoxColor{r.readU32()}; }
};

class SetIntAdapter : public Adapter<std::vector<std::int64_t>, record_type::setInt> {
    void writeBody(BoxWriter& w, const std::vector<std::int64_t>& v) const override
    {
        // The count comes first, then each integer as a double: {4, 9} is stored as 2, 4.0, 9.0.
        // Doubles hold whole numbers exactly up to 2^53 in magnitude, which is the range in which
        // an id survives the round trip unchanged.
        w.writeU32(static_cast<std::uint32_t>(v.size()));
        for (const auto i : v) {
            w.writeDouble(static_cast<double>(i));
        }
    }
    std::vector<std::int64_t> readBody(BoxReader& r) const override
    {
        const auto n = r.readU32();
        std::vector<std::int64_t> v;
        for (std::uint32_t i = 0; i < n; ++i) {
            v.push_back(static_cast<std::int64_t>(r.readDouble()));
        }
        return v;
    }
};

class LimitSelectionWithColorInfoAdapter
    : public Adapter<LimitSelectionWithColorInfo, record_type::limitSelectionWithColorInfo> {
    void writeBody(BoxWriter& w, const LimitSelectionWithColorInfo& v) const override
    {
        BoxList stops;
        // The stops keep their order in the list, and the reader appends them in the same order.
        // An empty colour list is stored as an empty list and comes back empty.
        for (const auto& s : v.heatmapColors) {
            stops.push_back(BoxRecord::borrow(record_type::colorStop, s));
        }
        w.writeFields({{0, v.min}, {1, v.max}, {2, std::move(stops)}});
    }
    LimitSelectionWithColorInfo readBody(BoxReader& r) const override
    {
        const auto f = r.readFields();
        LimitSelectionWithColorInfo l;
        l.min = field(f, 0).toDouble();
        l.max = field(f, 1).toDouble();
        for (const auto& s : field(f, 2).get<BoxList>()) {
            l.heatmapColors.push_back(recordOf<ColorStop>(s));
        }
        return l;
    }
};

class AxisLimitSelectionAdapter : public Adapter<AxisLimitSelection, record_type::axisLimitSelection> {
    void writeBody(BoxWriter& w, const AxisLimitSelection& v) const override
    {
        w.writeFields({{0, BoxRecord::borrow(record_type::limitSelection, v.xLimits)},
                       {1, BoxRecord::borrow(record_type::limitSelection, v.yLimits)},
                       {2, BoxRecord::borrow(record_type::limitSelectionWithColorInfo, v.colorLimits)}});
    }
    AxisLimitSelection readBody(BoxReader& r) const override
    {
        const auto f = r.readFields();
        AxisLimitSelection a;
        // The writer fills all three fields, but each is checked separately here: a record holding
        // only fields 0 and 1 loads its x and y limits and keeps the default colour limits. The
        // check is for presence, so a field that is present must hold the expected record.
        if (f.count(0)) {
            a.xLimits = recordOf<LimitSelection>(field(f, 0));
        }
        if (f.count(1)) {
            a.yLimits = recordOf<LimitSelection>(field(f, 1));
        }
        if (f.count(2)) {
            a.colorLimits = recordOf<LimitSelectionWithColorInfo>(field(f, 2));
        }
        return a;
    }
};

class PlotStateAdapter : public core::BoxAdapter {
public:
    int typeId() const override { return record_type::plotState; }
    void write(BoxWriter& w, const BoxRecord& record) const override
    {
        const auto& v = record.as<PlotState>();
        BoxList items;
        for (const auto& item : v.plotItems) {
            items.push_back(BoxRecord::borrow(record_type::plotItem, item));
        }
        BoxMap limits;
        // Each state code becomes a map key with its axis limits as the value, in the order of the
        // source list, so a loaded state lists them in the order they were saved.
        for (const auto& [code, selection] : v.axisLimitsByStateCode) {
            auto& entry = limits.emplace_back();
            entry.first.value = code;
            entry.second.value = BoxRecord::borrow(record_type::axisLimitSelection, selection);
        }
        w.writeFields({{0, std::move(items)},
                       {1, BoxRecord::borrow(record_type::plotSettings, v.plotSettings)},
                       {2, std::move(limits)}});
    }
    BoxRecord read(BoxReader& r) const override
    {
        const auto f = r.readFields();
        std::vector<PlotItem> items;
        for (const auto& item : field(f, 0).get<BoxList>()) {
            items.push_back(recordOf<PlotItem>(item));
        }
        // The state stays modifiable until its axis limits are added; after that it is handed over
        // as the record's shared value.
        auto state = std::make_shared<PlotState>(std::move(items), recordOf<PlotSettings>(field(f, 1)));
        // Testing the type covers an absent field and a null alike: the state then loads with its
        // items and settings but without stored axis limits.
        if (field(f, 2).is<BoxMap>()) {
            for (const auto& [code, selection] : field(f, 2).get<BoxMap>()) {
                state->axisLimitsByStateCode.emplace_back(code.toInt(), recordOf<AxisLimitSelection>(selection));
            }
        }
        return BoxRecord::own<PlotState>(record_type::plotState, std::move(state));
    }
};

}  // namespace

// Hands ownership of one new adapter per type to the store. PlotStateStore::open() tests for the
// PlotState adapter alone and takes it to mean that the whole set is present, so a new adapter
// belongs in this function rather than in a separate registration. A second call on the same store
// throws at the first line, before it adds anything.
void registerPlotStateAdapters(core::BoxStore& store)
{
    store.registerAdapter(std::make_unique<PlotStateAdapter>());
    store.registerAdapter(std::make_unique<PlotSettingsAdapter>());
    store.registerAdapter(std::make_unique<LimitSelectionAdapter>());
    store.registerAdapter(std::make_unique<LimitSelectionWithColorInfoAdapter>());
    store.registerAdapter(std::make_unique<AxisLimitSelectionAdapter>());
    store.registerAdapter(std::make_unique<ColorAdapter>());
    store.registerAdapter(std::make_unique<ColorStopAdapter>());
    store.registerAdapter(std::make_unique<SetIntAdapter>());
    store.registerAdapter(std::make_unique<PlotItemAdapter>());
    store.registerAdapter(std::make_unique<DimInfoAdapter>());
    store.registerAdapter(std::make_unique<AxisSelectionAdapter>());
    store.registerAdapter(std::make_unique<AxisSelectionTypeAdapter>());
    store.registerAdapter(std::make_unique<ComplexMappingModeAdapter>());
    store.registerAdapter(std::make_unique<ComplexMappingAdapter>());
}

}  // namespace sondrix::plotengine
