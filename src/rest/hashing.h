#pragma once
// Jenkins one-at-a-time combining, each step kept to 29 bits, as used by every REST value hash.
#include <cstdint>

#include <QHash>
#include <QString>

namespace sondrix::rest {

inline constexpr std::uint32_t kNoValueHash = 0x2a5a3c1u;  // the hash of an absent member

constexpr std::uint32_t hashCombine(std::uint32_t hash, std::uint32_t value)
{
    hash = 0x1fffffffu & (hash + value);
    hash = 0x1fffffffu & (hash + ((0x0007ffffu & hash) << 10));
    return hash ^ (hash >> 6);
}

constexpr std::uint32_t hashFinish(std::uint32_t hash)
{
    hash = 0x1fffffffu & (hash + ((0x03ffffffu & hash) << 3));
    hash = hash ^ (hash >> 11);
    return 0x1fffffffu & (hash + ((0x00003fffu & hash) << 15));
}

inline std::uint32_t hashText(const QString& s)
{
    return std::uint32_t(qHash(s, 0)) & 0x1fffffffu;
}

inline std::uint32_t hashInt(qint64 v)
{
    return std::uint32_t(qHash(v, 0)) & 0x1fffffffu;
}

}  // namespace sondrix::rest
