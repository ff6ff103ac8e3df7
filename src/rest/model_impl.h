/*
 * Drives models from the tuple that D::fields() returns, whose entries pair a member pointer with
 * its key and flags. Value<D> shares a const D, while Builder<D> answers from source_ when that is
 * set and from one slot per field otherwise. A change first calls touch(), which unpacks source_
 * into slots_; build() makes a new D from the slots and keeps it as source_. fromJson() feeds a
 * builder member by member, and toJson() walks the same table the other way.
 */
#pragma once
// Definitions of the generic model code. Included only by the model .cpp files, which instantiate it once per model
// with SONDRIX_REST_INSTANTIATE_MODEL.
#include "rest/model.h"

namespace sondrix::rest::model_detail {

// Calls fn(entry, index) for each table entry in order. The index is passed as a type, so callers
// can use it in std::get on slots_. The fold can't be left early; callers that are done return at
// once from the remaining calls.
template <class D, class Fn>
void forEachField(Fn&& fn)
{
    constexpr auto fs = D::fields();
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (fn(std::get<I>(fs), std::integral_constant<std::size_t, I>{}), ...);
    }
    (std::make_index_sequence<std::tuple_size_v<decltype(fs)>>{});
}

template <class F>
using InnerOf = typename std::remove_cvref_t<F>::Inner;

// Scalar slots hold the value itself; other kinds hold a nested builder, which is why build() and
// touch() branch on this.
template <class F>
constexpr SlotKind kindOf = SlotOf<InnerOf<F>>::kind;

}  // namespace sondrix::rest::model_detail

namespace sondrix::rest {

// Default values of one D share a single placeholder, so d_ is not null and costs no allocation
// per value. Its members have their initializers only; no required-member check is made.
template <class D>
Value<D>::Value()
{
    static const std::shared_ptr<const D> placeholder = std::make_shared<const D>();
    d_ = placeholder;
}

// Copies no fields: the builder just remembers this value and unpacks it on the first change.
template <class D>
Builder<D> Value<D>::toBuilder() const
{
    Builder<D> b;
    b.replace(*this);
    return b;
}

// Values that share the same D are equal without a field walk. Otherwise fields are compared until
// the first difference.
template <class D>
bool Value<D>::operator==(const Value& o) const
{
    if (d_ == o.d_) {
        return true;
    }
    bool eq = true;
    model_detail::forEachField<D>([&](const auto& f, auto) {
        if (!eq) {
            return;
        }
        using X = model_detail::InnerOf<decltype(f)>;
        const auto& a = (*d_).*(f.member);
        const auto& b = (*o.d_).*(f.member);
        if constexpr (std::remove_cvref_t<decltype(f)>::kOptional) {
            // The has_value() test comes first, so when a is set, b is set too and both can be
            // dereferenced.
            eq = a.has_value() == b.has_value() && (!a || Codec<X>::equal(*a, *b));
        } else {
            eq = Codec<X>::equal(a, b);
        }
    });
    return eq;
}

template <class D>
std::uint32_t Value<D>::hash() const
{
    std::uint32_t h = 0;
    model_detail::forEachField<D>([&](const auto& f, auto) {
        using X = model_detail::InnerOf<decltype(f)>;
        const auto& v = (*d_).*(f.member);
        if constexpr (std::remove_cvref_t<decltype(f)>::kOptional) {
            // An empty member still mixes in a fixed hash, so the same value placed in a different
            // optional member gives a different sequence.
            h = hashCombine(h, v ? Codec<X>::hash(*v) : kNoValueHash);
        } else {
            h = hashCombine(h, Codec<X>::hash(v));
        }
    });
    return hashFinish(h);
}

// Prints one "name=value," line per present field, indented two deeper than the closing brace.
// Nested models get indent + 2, so their own braces line up with the field that holds them.
template <class D>
QString Value<D>::textAt(int indent) const
{
    QString out = modelName() + QStringLiteral(" {\n");
    const QString pad = codec_detail::indentText(indent + 2);
    model_detail::forEachField<D>([&](const auto& f, auto) {
        using X = model_detail::InnerOf<decltype(f)>;
        const auto& v = (*d_).*(f.member);
        const X* present = nullptr;
        if constexpr (std::remove_cvref_t<decltype(f)>::kOptional) {
            present = v ? &*v : nullptr;
        } else {
            present = &v;
        }
        if (!present) {
            return;
        }
        out += pad + QLatin1String(f.name) + QLatin1Char('=') +
               (f.secret() ? QString::fromLatin1(kSecretMask) : Codec<X>::text(*present, indent + 2)) +
               QStringLiteral(",\n");
    });
    return out + codec_detail::indentText(indent) + QLatin1Char('}');
}

// A wrapper with anyOf is written as its content alone, with no object around it.
template <class D>
Json Value<D>::toJson() const
{
    if constexpr (AnyOfWrapper<D>) {
        return writeAs((*d_).anyOf);
    } else {
        Json o = Json::object();
        // The table's keys are unique, so members are appended without the object's linear key lookup.
        auto& members = o.get_ref<Json::object_t&>();
        members.reserve(std::tuple_size_v<decltype(D::fields())>);
        model_detail::forEachField<D>([&](const auto& f, auto) {
            using X = model_detail::InnerOf<decltype(f)>;
            const auto& v = (*d_).*(f.member);
            if constexpr (std::remove_cvref_t<decltype(f)>::kOptional) {
                if (v) {
                    members.emplace_back(f.key, writeAs<X>(*v));
                } else if (f.alwaysWritten()) {
                    members.emplace_back(f.key, nullptr);
                }
            } else {
                members.emplace_back(f.key, writeAs<X>(v));
            }
        });
        return o;
    }
}

// Null members are skipped, so a builder default for them survives. Keys that aren't in the table
// are ignored by readMember(), and required members are checked only by the final build().
template <class D>
Value<D> Value<D>::fromJson(const Json& j)
{
    Builder<D> b;
    if constexpr (AnyOfWrapper<D>) {
        b.set(&D::anyOf, readAs<decltype(D::anyOf)>(j));
    } else {
        if (!j.is_object()) {
            codec_detail::kindMismatch("an object", j);
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!it.value().is_null()) {
                b.readMember(it.key(), it.value());
            }
        }
    }
    return b.build();
}

// Applies D::defaults() only where the struct has one; values set later overwrite these.
template <class D>
Builder<D>::Builder()
{
    if constexpr (requires(Builder<D> & b) { D::defaults(b); }) {
        D::defaults(*this);
    }
}

template <class D>
Builder<D>& Builder<D>::replace(const Value<D>& v)
{
    source_ = v;
    return *this;
}

// Must run before any slot is changed. Otherwise build() would go on returning source_ and the
// change would be lost.
template <class D>
void Builder<D>::touch()
{
    if (!source_) {
        return;
    }
    // The local copy keeps the data alive while the slots are filled, and source_ is cleared so
    // that build() uses the slots.
    const Value<D> src = std::move(*source_);
    source_.reset();
    model_detail::forEachField<D>([&](const auto& f, auto ic) {
        auto& slot = std::get<decltype(ic)::value>(slots_);
        const auto& v = (*src).*(f.member);
        constexpr auto kind = model_detail::kindOf<decltype(f)>;
        if constexpr (std::remove_cvref_t<decltype(f)>::kOptional) {
            if (!v) {
                // Clears what an earlier use or a default left in the slot, since the source has
                // no value here.
                slot.reset();
            } else if constexpr (kind == model_detail::SlotKind::Scalar) {
                slot = *v;
            } else {
                assignNested(slot, *v);
            }
        } else if constexpr (kind == model_detail::SlotKind::Scalar) {
            slot = v;
        } else {
            assignNested(slot, v);
        }
    });
}

// Repeated calls without a change return the same shared value. On failure source_ stays empty, so
// the caller can set the missing member and build again.
template <class D>
Value<D> Builder<D>::build()
{
    if (source_) {
        return *source_;
    }
    auto d = std::make_shared<D>();
    try {
        model_detail::forEachField<D>([&](const auto& f, auto ic) {
            auto& slot = std::get<decltype(ic)::value>(slots_);
            auto& target = (*d).*(f.member);
            constexpr bool optional = std::remove_cvref_t<decltype(f)>::kOptional;
            if constexpr (model_detail::kindOf<decltype(f)> == model_detail::SlotKind::Scalar) {
                if constexpr (optional) {
                    target = slot;
                } else {
                    if (!slot) {
                        throw MissingMemberError(Value<D>::modelName(), QLatin1String(f.name));
                    }
                    target = *slot;
                }
            } else if constexpr (optional) {
                if (slot) {
                    target = slot->build();
                } else {
                    target.reset();
                }
            } else {
                if (!slot) {
                    // A required nested part that was never set is built from an empty builder;
                    // this fails only if that part has required members of its own.
                    slot.emplace();
                }
                target = slot->build();
            }
        });
    } catch (const RestError&) {
        // A failing nested part is what gets reported, even when a plain member is missing too.
        model_detail::forEachField<D>([&](const auto& f, auto ic) {
            if constexpr (model_detail::kindOf<decltype(f)> != model_detail::SlotKind::Scalar) {
                auto& slot = std::get<decltype(ic)::value>(slots_);
                if (!slot) {
                    if constexpr (std::remove_cvref_t<decltype(f)>::kOptional) {
                        return;
                    } else {
                        slot.emplace();
                    }
                }
                try {
                    (void)slot->build();
                } catch (const RestError& e) {
                    // Wraps the inner text with this model's and field's name, so deep failures
                    // read as a path from the outside in.
                    throw NestedMemberError(Value<D>::modelName(), QLatin1String(f.name), e.text());
                }
            }
        });
        throw;
    }
    // Kept for the next build(); from here on the D is const and may be shared.
    source_ = Value<D>(std::shared_ptr<const D>(std::move(d)));
    return *source_;
}

// Stores one JSON member in its slot, converted to the field's inner type. An unknown key changes
// no slot, though touch() has already unpacked the source.
template <class D>
void Builder<D>::readMember(const std::string& key, const Json& value)
{
    touch();
    bool done = false;
    model_detail::forEachField<D>([&](const auto& f, auto ic) {
        if (done || key != f.key) {
            return;
        }
        done = true;
        using X = model_detail::InnerOf<decltype(f)>;
        auto& slot = std::get<decltype(ic)::value>(slots_);
        if constexpr (model_detail::kindOf<decltype(f)> == model_detail::SlotKind::Scalar) {
            slot = readAs<X>(value);
        } else {
            assignNested(slot, readAs<X>(value));
        }
    });
}

}  // namespace sondrix::rest

#define SONDRIX_REST_INSTANTIATE_MODEL(D)     \
    template class ::sondrix::rest::Value<D>; \
    template class ::sondrix::rest::Builder<D>;
