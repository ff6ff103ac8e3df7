#pragma once
// An any-of value: for each alternative (by position) the value read for it, when that alternative could read it.
#include <cstddef>
#include <optional>
#include <tuple>
#include <utility>

namespace sondrix::rest {

template <class... Ts>
class AnyOf {
public:
    static constexpr std::size_t kSize = sizeof...(Ts);
    template <std::size_t I>
    using Alternative = std::tuple_element_t<I, std::tuple<Ts...>>;

    AnyOf() = default;

    // A value holding only position I.
    template <std::size_t I>
    static AnyOf of(Alternative<I> v)
    {
        AnyOf a;
        std::get<I>(a.held_) = std::move(v);
        return a;
    }

    template <std::size_t I>
    const std::optional<Alternative<I>>& get() const
    {
        return std::get<I>(held_);
    }
    template <std::size_t I>
    AnyOf& set(std::optional<Alternative<I>> v)
    {
        std::get<I>(held_) = std::move(v);
        return *this;
    }
    template <std::size_t I>
    bool holds() const
    {
        return std::get<I>(held_).has_value();
    }
    bool holdsAny() const
    {
        return std::apply([](const auto&... o) { return (o.has_value() || ...); }, held_);
    }

    bool operator==(const AnyOf&) const = default;

    const std::tuple<std::optional<Ts>...>& held() const { return held_; }

private:
    std::tuple<std::optional<Ts>...> held_;
};

}  // namespace sondrix::rest
