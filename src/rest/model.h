#pragma once
// The one mechanism behind every REST value type (model).
//
// A model is a plain struct of its members (the "fields" struct, e.g. FileReadFields) with
//  - kName: the model's name (also its wire name),
//  - fields(): the declarative member table, in declaration order: member pointer, member name, wire key, flags;
//    a member of type std::optional<T> may be absent, any other member is required;
//    kAlwaysWritten writes an absent optional member as JSON null; kSecret masks the member in the text form;
//  - optionally defaults(Builder&): the builder defaults, run by every new builder.
// Value<Fields> is the immutable value (shared, never changed once built), Builder<Fields> its copy-on-write builder.
// JSON, equality, hash, text form and building are generic; no model has code of its own.
//
// THREADING: values are immutable and may be read from any thread; a builder belongs to one thread at a time.
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <QString>

#include "rest/codec.h"

namespace sondrix::rest {

template <class D>
class Value;
template <class D>
class Builder;

inline constexpr unsigned kAlwaysWritten = 1u;
inline constexpr unsigned kSecret = 2u;

// What the text form shows in place of a secret member's value.
inline constexpr const char* kSecretMask = "***";

namespace model_detail {

template <class T>
struct OptionalOf {
    static constexpr bool value = false;
    using type = T;
};
template <class T>
struct OptionalOf<std::optional<T>> {
    static constexpr bool value = true;
    using type = T;
};

// An owned, deep-copied, possibly absent nested builder.
template <class T>
class Boxed {
public:
    Boxed() = default;
    Boxed(const Boxed& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
    Boxed& operator=(const Boxed& o)
    {
        if (this != &o) {
            p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
        }
        return *this;
    }
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(Boxed&&) noexcept = default;

    template <class... A>
    T& emplace(A&&... args)
    {
        p_ = std::make_unique<T>(std::forward<A>(args)...);
        return *p_;
    }
    void reset() { p_.reset(); }
    explicit operator bool() const { return bool(p_); }
    T& operator*() const { return *p_; }
    T* operator->() const { return p_.get(); }

private:
    std::unique_ptr<T> p_;
};

enum class SlotKind { Scalar, Nested, List, Map };

template <class X>
struct SlotOf {
    using type = std::optional<X>;
    static constexpr SlotKind kind = SlotKind::Scalar;
};
template <class N>
struct SlotOf<Value<N>> {
    using type = Boxed<Builder<N>>;
    using BuilderType = Builder<N>;
    static constexpr SlotKind kind = SlotKind::Nested;
};
template <class E>
struct SlotOf<List<E>> {
    using type = Boxed<ListBuilder<E>>;
    using BuilderType = ListBuilder<E>;
    static constexpr SlotKind kind = SlotKind::List;
};
template <class E>
struct SlotOf<Map<E>> {
    using type = Boxed<MapBuilder<E>>;
    using BuilderType = MapBuilder<E>;
    static constexpr SlotKind kind = SlotKind::Map;
};

template <class Tuple>
struct SlotsOf;
template <class... Fs>
struct SlotsOf<std::tuple<Fs...>> {
    using type = std::tuple<typename SlotOf<typename Fs::Inner>::type...>;
};

template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;

}  // namespace model_detail

template <class D, class M>
struct Field {
    using Model = D;
    using Member = M;
    using Inner = typename model_detail::OptionalOf<M>::type;
    static constexpr bool kOptional = model_detail::OptionalOf<M>::value;

    M D::*member;
    const char* name;  // member name: printed form and build errors
    const char* key;   // wire key, compared exactly
    unsigned flags;

    constexpr bool alwaysWritten() const { return (flags & kAlwaysWritten) != 0; }
    constexpr bool secret() const { return (flags & kSecret) != 0; }
};

template <class D, class M>
constexpr Field<D, M> field(M D::*member, const char* name, const char* key, unsigned flags = 0)
{
    return Field<D, M>{member, name, key, flags};
}

// One table row: member, wire key and flags; the member name is the C++ member's own.
#define SONDRIX_REST_FIELD(member, key, ...) \
    ::sondrix::rest::field(&Self::member, #member, key __VA_OPT__(, ) __VA_ARGS__)

// A model whose only member `anyOf` is written and read as the bare JSON value.
template <class D>
concept AnyOfWrapper = requires
{
    D::kAnyOfWrapper;
};

template <class D>
class Value {
public:
    using Fields = D;
    using BuilderType = Builder<D>;

    // A placeholder holding default member values; real values come from builders and JSON.
    Value();
    // Runs updates on a new builder (defaults applied) and builds: how request bodies are made.
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Value> &&
             std::invocable<F&, Builder<D>&>) explicit Value(F&& updates)
        : Value(makeWith(updates))
    {
    }

    // Copy-only, so that no value is ever left without its members.
    Value(const Value&) = default;
    Value& operator=(const Value&) = default;

    const D& operator*() const { return *d_; }
    const D* operator->() const { return d_.get(); }

    static QString modelName() { return QString::fromLatin1(D::kName); }

    Builder<D> toBuilder() const;
    template <class F>
    Value rebuild(F&& updates) const
    {
        Builder<D> b = toBuilder();
        b.update(std::forward<F>(updates));
        return b.build();
    }

    bool operator==(const Value& o) const;
    // Recomputed on every call; equal values hash alike.
    std::uint32_t hash() const;
    // The printed form; secret members are masked.
    QString toString() const { return textAt(0); }
    QString textAt(int indent) const;

    // The JSON form (an object, or the bare value for an any-of wrapper); fails for a local date-time.
    Json toJson() const;
    // Reads a value from its JSON form; JSON null members count as absent, unknown keys are ignored.
    static Value fromJson(const Json& j);

    // Whether both hold the very same built value.
    bool isSameValue(const Value& o) const { return d_ == o.d_; }

private:
    friend class Builder<D>;
    explicit Value(std::shared_ptr<const D> d) : d_(std::move(d)) {}
    template <class F>
    static Value makeWith(F& updates);

    std::shared_ptr<const D> d_;
};

template <class D>
class Builder {
    using FieldTuple = decltype(D::fields());
    using Slots = typename model_detail::SlotsOf<FieldTuple>::type;
    template <class M>
    using Inner = typename model_detail::OptionalOf<M>::type;
    template <class M>
    using SlotType = typename model_detail::SlotOf<Inner<M>>::type;

public:
    using Model = Value<D>;

    // Every member absent, then the model's defaults.
    Builder();

    // A scalar member: its value or nullopt. A nested model, list or map member: its builder, made on first access.
    template <class M>
    decltype(auto) get(M D::*member)
    {
        touch();
        auto& slot = slotFor(member);
        if constexpr (model_detail::SlotOf<Inner<M>>::kind == model_detail::SlotKind::Scalar) {
            return std::optional<Inner<M>>(slot);
        } else {
            if (!slot) {
                slot.emplace();
            }
            return (*slot);
        }
    }

    // Sets a member: a value, std::nullopt (absent), or for nested members a value or a builder of it.
    template <class M, class V>
    Builder& set(M D::*member, V&& v)
    {
        touch();
        using X = Inner<M>;
        using VV = std::remove_cvref_t<V>;
        constexpr auto kind = model_detail::SlotOf<X>::kind;
        auto& slot = slotFor(member);
        if constexpr (std::is_same_v<VV, std::nullopt_t>) {
            slot.reset();
        } else if constexpr (kind == model_detail::SlotKind::Scalar) {
            slot = std::optional<X>(std::forward<V>(v));
        } else {
            using B = typename model_detail::SlotOf<X>::BuilderType;
            if constexpr (std::is_same_v<VV, B>) {
                slot.emplace(std::forward<V>(v));
            } else if constexpr (model_detail::isOptional<VV>) {
                if (v) {
                    assignNested(slot, X(*v));
                } else {
                    slot.reset();
                }
            } else {
                assignNested(slot, X(std::forward<V>(v)));
            }
        }
        return *this;
    }

    // Makes a member absent.
    template <class M>
    Builder& clear(M D::*member)
    {
        touch();
        slotFor(member).reset();
        return *this;
    }

    // Holds the given value instead of its own members; nothing is copied until a member is reached.
    Builder& replace(const Value<D>& v);
    template <class F>
    Builder& update(F&& updates)
    {
        std::forward<F>(updates)(*this);
        return *this;
    }
    // The finished value; an untouched builder returns the value it holds.
    Value<D> build();
    bool holdsValue() const { return source_.has_value(); }

    // Reads one JSON member into its slot (a key the model lacks is ignored).
    void readMember(const std::string& key, const Json& value);

private:
    void touch();
    // Fills a nested slot with a value; an existing nested builder is kept, so references to it stay valid.
    template <class Slot, class X>
    static void assignNested(Slot& slot, const X& x)
    {
        if (!slot) {
            slot.emplace();
        }
        slot->replace(x);
    }
    template <std::size_t I, class M>
    SlotType<M>* matchSlot(M D::*member)
    {
        using F = std::tuple_element_t<I, FieldTuple>;
        if constexpr (std::is_same_v<typename F::Member, M>) {
            if (std::get<I>(D::fields()).member == member) {
                return &std::get<I>(slots_);
            }
        }
        return nullptr;
    }
    template <class M>
    SlotType<M>& slotFor(M D::*member)
    {
        SlotType<M>* found = nullptr;
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            ((found = found ? found : matchSlot<I>(member)), ...);
        }
        (std::make_index_sequence<std::tuple_size_v<FieldTuple>>{});
        if (!found) {
            throw std::logic_error("member is not in the model's field table");
        }
        return *found;
    }

    std::optional<Value<D>> source_;
    Slots slots_;
};

template <class D>
template <class F>
Value<D> Value<D>::makeWith(F& updates)
{
    Builder<D> b;
    updates(b);
    return b.build();
}

template <class N>
struct Codec<Value<N>> {
    static QString typeName() { return Value<N>::modelName(); }
    static Json write(const Value<N>& v) { return v.toJson(); }
    static Value<N> read(const Json& j) { return Value<N>::fromJson(j); }
    static bool equal(const Value<N>& a, const Value<N>& b) { return a == b; }
    static std::uint32_t hash(const Value<N>& v) { return v.hash(); }
    static QString text(const Value<N>& v, int indent) { return v.textAt(indent); }
};

template <class D>
std::size_t qHash(const Value<D>& v, std::size_t seed = 0)
{
    return std::size_t(v.hash()) ^ seed;
}

}  // namespace sondrix::rest

template <class D>
struct std::hash<sondrix::rest::Value<D>> {
    std::size_t operator()(const sondrix::rest::Value<D>& v) const { return v.hash(); }
};

// In a model header: the generic code of this model is compiled once, in the model's .cpp.
#define SONDRIX_REST_EXTERN_MODEL(D)                 \
    extern template class ::sondrix::rest::Value<D>; \
    extern template class ::sondrix::rest::Builder<D>;
