#include "hdf5/attr_value.h"

#include "hdf5/h5_file.h"

namespace sondrix::hdf5 {

const AttrValue* AttrValue::find(const QString& member) const
{
    if (const auto* map = std::get_if<AttrMap>(&value)) {
        for (const auto& [name, v] : *map) {
            if (name == member) {
                return &v;
            }
        }
    }
    return nullptr;
}

}  // namespace sondrix::hdf5
