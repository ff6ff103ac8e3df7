#pragma once
// The record adapters that write the plot model into the box store, one per record type, each under its
// fixed type number. The numbers and field layouts are those of stored box files: never renumber them.
// THREADING: main thread only (the box store is main-thread only).
#include <cstdint>

#include "core/box_store.h"

namespace sondrix::plotengine {

namespace record_type {
inline constexpr int axisSelectionType = 0;
inline constexpr int axisSelection = 1;
inline constexpr int dimInfo = 2;
inline constexpr int plotItem = 3;
inline constexpr int plotSettings = 10;
inline constexpr int limitSelection = 11;
inline constexpr int limitSelectionWithColorInfo = 12;
inline constexpr int axisLimitSelection = 13;
inline constexpr int plotState = 14;
inline constexpr int complexMappingMode = 20;
inline constexpr int complexMapping = 21;
inline constexpr int colorStop = 199;
inline constexpr int color = 200;
inline constexpr int setInt = 201;
}  // namespace record_type

// A colour stored as a value of its own (ARGB, alpha highest).
struct BoxColor {
    std::uint32_t argb = 0;
};

// Registers the fourteen adapters, PlotState first; std::invalid_argument when one is registered already.
void registerPlotStateAdapters(core::BoxStore& store);

}  // namespace sondrix::plotengine
