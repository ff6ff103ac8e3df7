#pragma once
// Immutable lists and maps of REST values and their builders.
// A list or map shares its storage with every copy and with builders made from it until a builder changes it.
// THREADING: built values may be read (and hashed) from any thread; a builder belongs to one thread at a time.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

namespace sondrix::rest {

template <class T>
class ListBuilder;
template <class T>
class MapBuilder;

template <class T>
class List {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;

    List() : s_(std::make_shared<Storage>()) {}
    List(std::vector<T> items) : s_(std::make_shared<Storage>(std::move(items))) {}
    List(std::initializer_list<T> items) : List(std::vector<T>(items)) {}
    // Copy-only: a moved-from list would hold no storage, and a copy costs one reference count.
    List(const List&) = default;
    List& operator=(const List&) = default;

    qsizetype size() const { return qsizetype(s_->items.size()); }
    bool isEmpty() const { return s_->items.empty(); }
    const T& operator[](qsizetype i) const { return s_->items[std::size_t(i)]; }
    const T& at(qsizetype i) const { return s_->items.at(std::size_t(i)); }
    const_iterator begin() const { return s_->items.begin(); }
    const_iterator end() const { return s_->items.end(); }
    const std::vector<T>& items() const { return s_->items; }

    bool operator==(const List& o) const;
    // Computed once per list and kept (defined with the codecs).
    std::uint32_t hash() const;
    bool sharesStorageWith(const List& o) const { return s_ == o.s_; }
    ListBuilder<T> toBuilder() const;

private:
    friend class ListBuilder<T>;
    struct Storage {
        Storage() = default;
        explicit Storage(std::vector<T> v) : items(std::move(v)) {}
        std::vector<T> items;
        mutable std::once_flag hashOnce;
        mutable std::uint32_t hash = 0;
    };
    std::shared_ptr<const Storage> s_;
};

// Copy on write: the first change after sharing copies the elements.
template <class T>
class ListBuilder {
public:
    ListBuilder() = default;
    explicit ListBuilder(List<T> list) : list_(std::move(list)), shared_(true) {}
    // A copy shares the elements until either side changes them.
    ListBuilder(const ListBuilder& o) : list_(o.list_), shared_(true) { o.shared_ = true; }
    ListBuilder& operator=(const ListBuilder& o)
    {
        list_ = o.list_;
        shared_ = true;
        o.shared_ = true;
        return *this;
    }

    qsizetype size() const { return list_.size(); }
    bool isEmpty() const { return list_.isEmpty(); }
    const T& operator[](qsizetype i) const { return list_[i]; }
    ListBuilder& add(T v)
    {
        mut().push_back(std::move(v));
        return *this;
    }
    ListBuilder& addAll(const std::vector<T>& vs)
    {
        auto& m = mut();
        m.insert(m.end(), vs.begin(), vs.end());
        return *this;
    }
    ListBuilder& removeAt(qsizetype i)
    {
        auto& m = mut();
        m.erase(m.begin() + i);
        return *this;
    }
    ListBuilder& set(qsizetype i, T v)
    {
        mut()[std::size_t(i)] = std::move(v);
        return *this;
    }
    ListBuilder& clear()
    {
        list_ = List<T>();
        shared_ = false;
        return *this;
    }
    ListBuilder& replace(List<T> list)
    {
        list_ = std::move(list);
        shared_ = true;
        return *this;
    }
    List<T> build()
    {
        shared_ = true;
        return list_;
    }

private:
    std::vector<T>& mut()
    {
        if (shared_) {
            list_ = List<T>(list_.items());
            shared_ = false;
        }
        // Unshared storage belongs to this builder alone.
        return const_cast<typename List<T>::Storage&>(*list_.s_).items;
    }
    List<T> list_;
    mutable bool shared_ = false;
};

template <class T>
ListBuilder<T> List<T>::toBuilder() const
{
    return ListBuilder<T>(*this);
}

// A map from text keys, in insertion order (the order of the JSON object it was read from).
template <class T>
class Map {
public:
    using Entry = std::pair<QString, T>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    Map() : s_(std::make_shared<Storage>()) {}
    Map(std::vector<Entry> entries);
    Map(std::initializer_list<Entry> entries) : Map(std::vector<Entry>(entries)) {}
    Map(const Map&) = default;
    Map& operator=(const Map&) = default;

    qsizetype size() const { return qsizetype(s_->entries.size()); }
    bool isEmpty() const { return s_->entries.empty(); }
    bool contains(const QString& key) const { return s_->index.contains(key); }
    // The value of key; a default T when absent.
    T value(const QString& key) const
    {
        const auto it = s_->index.constFind(key);
        return it == s_->index.cend() ? T() : s_->entries[std::size_t(*it)].second;
    }
    QStringList keys() const
    {
        QStringList out;
        for (const auto& e : s_->entries) {
            out << e.first;
        }
        return out;
    }
    const_iterator begin() const { return s_->entries.begin(); }
    const_iterator end() const { return s_->entries.end(); }

    // Same keys with equal values; order plays no part.
    bool operator==(const Map& o) const;
    std::uint32_t hash() const;
    bool sharesStorageWith(const Map& o) const { return s_ == o.s_; }
    MapBuilder<T> toBuilder() const;

private:
    friend class MapBuilder<T>;
    struct Storage {
        std::vector<Entry> entries;
        QHash<QString, qsizetype> index;
        mutable std::once_flag hashOnce;
        mutable std::uint32_t hash = 0;
    };
    std::shared_ptr<const Storage> s_;
};

template <class T>
Map<T>::Map(std::vector<Entry> entries)
{
    auto s = std::make_shared<Storage>();
    for (auto& e : entries) {
        const auto it = s->index.constFind(e.first);
        if (it != s->index.cend()) {
            s->entries[std::size_t(*it)].second = std::move(e.second);
        } else {
            s->index.insert(e.first, qsizetype(s->entries.size()));
            s->entries.push_back(std::move(e));
        }
    }
    s_ = std::move(s);
}

template <class T>
class MapBuilder {
public:
    MapBuilder() = default;
    explicit MapBuilder(Map<T> map) : map_(std::move(map)), shared_(true) {}
    MapBuilder(const MapBuilder& o) : map_(o.map_), shared_(true) { o.shared_ = true; }
    MapBuilder& operator=(const MapBuilder& o)
    {
        map_ = o.map_;
        shared_ = true;
        o.shared_ = true;
        return *this;
    }

    qsizetype size() const { return map_.size(); }
    bool isEmpty() const { return map_.isEmpty(); }
    bool contains(const QString& key) const { return map_.contains(key); }
    // A new key goes last; an existing key keeps its place.
    MapBuilder& put(const QString& key, T v)
    {
        auto& s = mut();
        const auto it = s.index.constFind(key);
        if (it != s.index.cend()) {
            s.entries[std::size_t(*it)].second = std::move(v);
        } else {
            s.index.insert(key, qsizetype(s.entries.size()));
            s.entries.emplace_back(key, std::move(v));
        }
        return *this;
    }
    MapBuilder& remove(const QString& key)
    {
        if (!contains(key)) {
            return *this;
        }
        std::vector<typename Map<T>::Entry> rest;
        for (const auto& e : map_) {
            if (e.first != key) {
                rest.push_back(e);
            }
        }
        map_ = Map<T>(std::move(rest));
        shared_ = false;
        return *this;
    }
    MapBuilder& clear()
    {
        map_ = Map<T>();
        shared_ = false;
        return *this;
    }
    MapBuilder& replace(Map<T> map)
    {
        map_ = std::move(map);
        shared_ = true;
        return *this;
    }
    Map<T> build()
    {
        shared_ = true;
        return map_;
    }

private:
    typename Map<T>::Storage& mut()
    {
        if (shared_) {
            map_ = Map<T>(std::vector<typename Map<T>::Entry>(map_.begin(), map_.end()));
            shared_ = false;
        }
        return const_cast<typename Map<T>::Storage&>(*map_.s_);
    }
    Map<T> map_;
    mutable bool shared_ = false;
};

template <class T>
MapBuilder<T> Map<T>::toBuilder() const
{
    return MapBuilder<T>(*this);
}

}  // namespace sondrix::rest
