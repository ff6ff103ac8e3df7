#pragma once
// The metadata tree of a data file for the metadata viewer: the root attributes as a nested tree, a
// "snapshot" record taken out of them, and the storage details of the datasets at the root. Maps keep the
// order in which their keys were first put; putting a key again replaces its value in place.
// THREADING: getHDF5MetaData runs on the plot engine worker (it opens the file); the result is a plain
// value handed to the main thread.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <QString>

#include <nlohmann/json.hpp>

#include "hdf5/h5_file.h"

namespace sondrix::plotengine {

using MetaMap = nlohmann::ordered_json;

struct HDF5MetaData {
    MetaMap snapshot = MetaMap::object();
    MetaMap attributes = MetaMap::object();
    MetaMap h5Info = MetaMap::object();
};

struct AttributeSorting {
    MetaMap& attributes;
    MetaMap& netCDF4Attributes;
    std::map<std::int64_t, std::vector<std::string>>& dimensionList;
    std::map<std::int64_t, std::vector<std::string>>& referenceList;
    MetaMap& internalAttributes;
};

// Files each attribute of `attr` (in name order) by the first rule that applies; an attribute that cannot
// be read is filed as plain text "Error: <reason>" so one odd attribute does not hide the rest.
void processAttributes(const hdf5::AttributeMgr& attr, AttributeSorting maps);

// "1023 B", "1.50 KB", "1024.00 MB", "1.00 GB".
QString convertToHumanReadableSize(std::int64_t bytes);

class H5DatasetInfo {
public:
    explicit H5DatasetInfo(hdf5::H5Dataset& dataset);
    MetaMap getDatasetInfo() const;

    QString name;
    std::vector<std::int64_t> shape;
    QString dataType;
    hdf5::H5D_layout_t layout = hdf5::H5D_layout_t::LAYOUT_ERROR;
    hdf5::FilterSettings filter;
    std::vector<std::int64_t> chunks;
    std::int64_t storageSize = 0;
    std::map<std::int64_t, std::vector<std::string>> dimensionList;
    std::map<std::int64_t, std::vector<std::string>> referenceList;
    MetaMap attributes = MetaMap::object();
    MetaMap netCDF4Attributes = MetaMap::object();
    MetaMap internalAttributes = MetaMap::object();
    // Set when the storage details could not be read; the dataset then shows this text.
    QString error;
};

class H5GroupInfo {
public:
    explicit H5GroupInfo(hdf5::H5Group& group);
    // `visited` holds the groups walked so far: a group reached again through another link (a cycle of
    // soft or hard links) is not walked twice.
    H5GroupInfo(hdf5::H5Group& group, std::set<hdf5::ObjectKey>& visited);

    QString name;
    std::vector<H5GroupInfo> groups;
    std::vector<H5DatasetInfo> datasets;
    MetaMap attributes = MetaMap::object();
    MetaMap h5Info = MetaMap::object();
    MetaMap netCDF4Attributes = MetaMap::object();
    MetaMap internalAttributes = MetaMap::object();
    // Child links that lead to no readable object, with what they point to; shown in `h5Info` as
    // {"name": ..., "Broken link": ...}.
    std::vector<hdf5::BrokenLink> brokenLinks;
};

// Opens the file, walks it and closes it. Throws when the file cannot be opened.
HDF5MetaData getHDF5MetaData(const QString& path);

}  // namespace sondrix::plotengine
