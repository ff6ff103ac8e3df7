// The reading members of H5Dataset.
#include "hdf5/h5_file.h"
#include "hdf5/read/read_data.h"

namespace sondrix::hdf5 {

arrays::NdArray H5Dataset::getSlices(const arrays::Index& index) const
{
    return readData(datasetId(), index, beingWritten_);
}

arrays::NdArray H5Dataset::getSlices(const arrays::Index& index, const ValuesSink& onValues) const
{
    // The sink is called only when the elements read as float64; other element types just fill the
    // returned array.
    return readData(datasetId(), index, beingWritten_, onValues);
}

arrays::NdArray H5Dataset::operator[](const arrays::Index& index) const
{
    return getSlices(index);
}

}  // namespace sondrix::hdf5
