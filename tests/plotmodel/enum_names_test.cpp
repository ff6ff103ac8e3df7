// The text forms of the plot enumerations appear in the plot records' descriptions and the log: every member
// keeps the form it has always had, and reads back from its name.
#include <gtest/gtest.h>

#include "core/enum_names.h"
#include "plotmodel/plot_data.h"
#include "plotmodel/plot_state.h"
#include "support/qt_print.h"

using namespace sondrix::plotmodel;
using sondrix::core::enumFromName;
using sondrix::core::enumName;
using sondrix::core::enumValues;

namespace {

// Each row is checked twice: toString must give the full text with its prefix, and the bare name
// from enumName must lead back to the same member. The round trip never uses the text column, so a
// wrong prefix and a broken lookup fail separately.
template <typename E>
void expectForms(const std::vector<std::pair<E, const char*>>& table)
{
    // The table lists every member, in declaration order.
    std::vector<E> listed;
    // The binding refers into the table, so text can be printed in the failure messages below.
    for (const auto& [value, text] : table) {
        listed.push_back(value);
        EXPECT_EQ(toString(value), QString::fromLatin1(text));
        const std::optional<E> back = enumFromName<E>(enumName(value));
        // A fatal check, because reading an empty optional on the next line would be undefined. It
        // returns from this helper only, so the tables of the other enumerations are still
        // checked.
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(*back, value) << text;
    }
    // Vectors compare by length and order, so a member added to an enumeration but not to its
    // table here fails, as does a reordering.
    EXPECT_EQ(enumValues<E>(), listed);
}

TEST(PlotEnumNames, EveryMemberKeepsItsTextForm)
{
    using S = AxisSelectionType;
    // The enumeration is named explicitly because it cannot be deduced from nested braces.
    expectForms<S>({{S::xAxis, "AxisSelectionType.xAxis"},
                    {S::yAxis, "AxisSelectionType.yAxis"},
                    {S::average, "AxisSelectionType.average"},
                    {S::slice, "AxisSelectionType.slice"},
                    {S::include, "AxisSelectionType.include"},
                    {S::show, "AxisSelectionType.show"},
                    {S::notApplicable, "AxisSelectionType.notApplicable"}});
    using C = ComplexMappingMode;
    expectForms<C>({{C::real, "ComplexMappingMode.real"},
                    {C::imaginary, "ComplexMappingMode.imaginary"},
                    {C::magnitude, "ComplexMappingMode.magnitude"},
                    {C::magnitudeDB, "ComplexMappingMode.magnitudeDB"},
                    {C::phase, "ComplexMappingMode.phase"},
                    {C::customAngle, "ComplexMappingMode.customAngle"}});
    expectForms<SelectionMode>(
        {{SelectionMode::xyMode, "SelectionMode.xyMode"}, {SelectionMode::isMode, "SelectionMode.isMode"}});
    // The member double_ is spelled "double", and the source type's name begins in lower case.
    expectForms<DataType>({{DataType::double_, "DataType.double"}, {DataType::complex, "DataType.complex"}});
    expectForms<DataSourceType>(
        {{DataSourceType::normal, "dataSourceType.normal"}, {DataSourceType::xArray, "dataSourceType.xArray"}});
    using P = PlotType;
    expectForms<P>({{P::linePlot, "PlotType.linePlot"},
                    {P::heatMap, "PlotType.heatMap"},
                    {P::scatterPlot, "PlotType.scatterPlot"},
                    {P::scatter3D, "PlotType.scatter3D"},
                    {P::histogram, "PlotType.histogram"},
                    {P::error, "PlotType.error"},
                    {P::empty, "PlotType.empty"}});
    expectForms<AxisScaleMode>(
        {{AxisScaleMode::linear, "AxisScaleMode.linear"}, {AxisScaleMode::log10, "AxisScaleMode.log10"}});
}

TEST(PlotEnumNames, UnknownNamesAndValuesGiveNothing)
{
    // The C++ identifier with its underscore is not a name: only "double" reads back.
    EXPECT_FALSE(enumFromName<DataType>(u"double_").has_value());
    // Lookup respects case; the member is xAxis.
    EXPECT_FALSE(enumFromName<AxisSelectionType>(u"XAxis").has_value());
    // PlotType has seven members, so 42 matches none and the name comes back empty.
    EXPECT_TRUE(enumName(static_cast<PlotType>(42)).isEmpty());
}

}  // namespace
