#pragma once
// RAII owner of one library identifier: close() releases it through its checked close operation
// (which may raise); the destructor releases what is still held and never throws.
// THREADING: owned by one thread, like every HDF5 object.
#include <utility>

#include "hdf5/bindings/hdf5_bindings.h"

namespace sondrix::hdf5 {

class OwnedId {
public:
    using Closer = void (*)(hid);

    OwnedId() = default;
    OwnedId(hid id, Closer closer) : id_(id), closer_(closer) {}
    OwnedId(OwnedId&& other) noexcept : id_(std::exchange(other.id_, invalidId)), closer_(other.closer_) {}
    OwnedId& operator=(OwnedId&& other) noexcept
    {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, invalidId);
            closer_ = other.closer_;
        }
        return *this;
    }
    OwnedId(const OwnedId&) = delete;
    OwnedId& operator=(const OwnedId&) = delete;
    ~OwnedId() { reset(); }

    hid get() const { return id_; }
    bool owns() const { return id_ >= 0 && closer_ != nullptr; }
    // Hands the id over without closing it.
    hid release() { return std::exchange(id_, invalidId); }
    // Closes now; errors of the close reach the caller (the id counts as released all the same).
    void close()
    {
        if (owns()) {
            closer_(std::exchange(id_, invalidId));
        }
    }
    // Closes now, swallowing errors (they are logged by the close operation).
    void reset() noexcept;

    static OwnedId dataspace(hid id);
    static OwnedId datatype(hid id);
    static OwnedId attribute(hid id);
    static OwnedId propertyList(hid id);

private:
    hid id_ = invalidId;
    Closer closer_ = nullptr;
};

}  // namespace sondrix::hdf5
