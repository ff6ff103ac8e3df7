#pragma once
// Data files for the plot engine tests, written through the HDF5 C API.
#include <string>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

#include <hdf5.h>
#include <hdf5_hl.h>

#include "h5writer/writer.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotengine::testing {

using h5writer::Writer;

// A state that plots the one item of `items` read from `datasetPath`, with default settings; an empty state
// and a test failure when there is no such item.
inline plotmodel::PlotState stateOfItem(const std::vector<plotmodel::PlotItem>& items, const QString& datasetPath)
{
    for (const auto& item : items) {
        if (item.datasetPath == datasetPath) {
            std::vector<plotmodel::PlotItem> one;
            one.push_back(item);
            return plotmodel::PlotState(std::move(one), plotmodel::PlotSettings{});
        }
    }
    ADD_FAILURE() << "no item " << datasetPath.toStdString();
    return plotmodel::PlotState({}, plotmodel::PlotSettings{});
}

inline void textAttr(Writer& w, hid_t loc, const char* name, const std::string& text)
{
    w.attrVarString(loc, name, text);
}

// NetCDF4 layout: dimension scales "time" (3 values, "s") and "x" (4 values, "mm") at the root;
// "temp" (time, x) in "mV" with "long_name"; "line" (x) with "__std" naming "line_std" (a one-axis
// "__is_std" dataset, not offered); "/sub/v" (x) in a subgroup.
inline void writeNetcdfFile(const QString& path)
{
    Writer w(path);
    const hid_t time = w.dataset<double>(w.file(), "time", {3}, {0.0, 1.0, 2.0});
    const hid_t x = w.dataset<double>(w.file(), "x", {4}, {10.0, 20.0, 30.0, 40.0});
    textAttr(w, time, "units", "s");
    textAttr(w, x, "units", "mm");
    H5DSset_scale(time, "time");
    H5DSset_scale(x, "x");
    std::vector<double> temp(12);
    for (int i = 0; i < 12; ++i) {
        temp[i] = i;
    }
    const hid_t t = w.dataset<double>(w.file(), "temp", {3, 4}, temp);
    textAttr(w, t, "long_name", "Temperature");
    textAttr(w, t, "units", "mV");
    H5DSattach_scale(t, time, 0);
    H5DSattach_scale(t, x, 1);
    const hid_t line = w.dataset<double>(w.file(), "line", {4}, {1.0, 2.0, 3.0, 4.0});
    textAttr(w, line, "__std", "line_std");
    H5DSattach_scale(line, x, 0);
    const hid_t lineStd = w.dataset<double>(w.file(), "line_std", {4}, {0.1, 0.1, 0.2, 0.2});
    w.attrScalar<std::int64_t>(lineStd, "__is_std", 1);
    H5DSattach_scale(lineStd, x, 0);
    const hid_t sub = w.group(w.file(), "sub");
    const hid_t v = w.dataset<double>(sub, "v", {4}, {5.0, 6.0, 7.0, 8.0});
    H5DSattach_scale(v, x, 0);
    w.close();
}

// xarray layout: "dim_0" (2) and "dim_1" (3) and a variable "z" whose "coordinates" names both.
inline void writeXarrayFile(const QString& path)
{
    Writer w(path);
    w.dataset<double>(w.file(), "dim_0", {2}, {0.0, 1.0});
    w.dataset<double>(w.file(), "dim_1", {3}, {0.0, 0.5, 1.0});
    const hid_t z = w.dataset<double>(w.file(), "z", {2, 3}, {1, 2, 3, 4, 5, 6});
    textAttr(w, z, "coordinates", "dim_0 dim_1");
    w.close();
}

}  // namespace sondrix::plotengine::testing
