#pragma once
// Discovery: the plottable items of a data file. A variable is a dataset with dimensions, named either by a
// "coordinates" text (xarray layout, in groups holding "dim_N" datasets) or by "DIMENSION_LIST" references
// (NetCDF4 layout).
// THREADING: plot engine worker thread only (it opens datasets of the file).
#include <utility>
#include <vector>

#include <QString>

#include "hdf5/h5_file.h"
#include "plotmodel/plot_state.h"

namespace sondrix::plotengine {

using namespace plotmodel;

// The items of the root group and every group below it. A dataset whose item cannot be made (an odd
// attribute, a missing dimension) is left out with a warning; the rest of the file is still listed.
std::vector<PlotItem> getPlotItemsFromH5(hdf5::H5File& file);
std::vector<PlotItem> getPlotItemsFromGroup(hdf5::H5Group& group);
PlotItem getPlotItemFromDataset(hdf5::H5Dataset& dataset, hdf5::H5Group& group, DataSourceType layout,
                                DataType dType = DataType::double_);
std::pair<QString, QString> getLabelAndUnit(hdf5::H5Dataset& dataset);

// A NetCDF4 dimension that has no coordinate variable: the dimension-scale dataset that the netCDF library
// makes for it holds no values (all zeros, or an empty extent), only the "NAME" text below. Such a
// dimension is an index axis 0 … n-1 of the variable's own extent, labelled with the dataset's name.
bool isDimensionWithoutVariable(const hdf5::H5Dataset& dataset);

}  // namespace sondrix::plotengine
