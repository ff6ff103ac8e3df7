#pragma once
// The attributes of one group or dataset: names read once when the object is opened, values read and
// decoded afresh at every access.
// THREADING: owned by the thread of its file, like the object it belongs to.
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include <QString>
#include <QStringList>

#include "hdf5/attr_value.h"
#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/type_info.h"

namespace sondrix::hdf5 {

class H5File;

class AttributeMgr {
public:
    using Entry = std::pair<QString, AttrValue>;

    // `objectId` answers the owner's current id (-1 once the owner is closed).
    AttributeMgr(std::weak_ptr<H5File> file, std::function<hid()> objectId, QStringList names);

    const QStringList& names() const { return names_; }
    hid objectId() const { return objectId_(); }
    qsizetype size() const { return names_.size(); }
    bool contains(const QString& name) const { return names_.contains(name); }

    // Hdf5TextError "AttributeError : <name> does not exist." for a name not listed at opening.
    AttrValue operator[](const QString& name) const;

    // Entries in name order; the value is read when the entry is taken. Taking one past the last name
    // raises Hdf5TextError "IndexError : Index out of range.".
    class Iterator {
    public:
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const AttributeMgr* mgr, qsizetype index) : mgr_(mgr), index_(index) {}
        Entry operator*() const;
        Iterator& operator++()
        {
            ++index_;
            return *this;
        }
        void operator++(int) { ++index_; }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const AttributeMgr* mgr_ = nullptr;
        qsizetype index_ = 0;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, names_.size()}; }

private:
    std::weak_ptr<H5File> file_;
    std::function<hid()> objectId_;
    QStringList names_;
};

// The attribute names of an object, in the library's increasing name order.
QStringList getAttrNames(hid objectId);

// Opens, reads, decodes and releases one attribute. `file` resolves object references (null: none can be).
AttrValue readAttr(H5File* file, hid objectId, const QString& name);

// Decodes raw attribute bytes in the native layout of `t` with the extent of `s`.
AttrValue cAttrDataToValues(H5File* file, const std::byte* buffer, const TypeInfo& t, const SpaceInfo& s);

}  // namespace sondrix::hdf5
