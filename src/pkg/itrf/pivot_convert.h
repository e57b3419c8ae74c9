// Conversion of Earth-centred coordinates through a pivot frame: the
// source frame's offset is added (source to pivot), the destination's
// subtracted (pivot to destination), each step rounded to 0.1 mm. Shared
// by the frame plugins. Thread-safe (no state).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace itrf {

using Xyz = std::array<double, 3>;

// Metres times 10000 rounded half away from zero, divided by 10000.
double Round4(double v);

// The offset of a frame at the point; none fails the conversion.
using OffsetOf = std::function<std::optional<Xyz>(uint8_t code)>;

// The pivot on either side skips that side's step; none when a step's
// offset is missing.
std::optional<Xyz> ConvertThroughPivot(const Xyz& xyz, uint8_t src, uint8_t dst, uint8_t pivot, const OffsetOf& offsetOf);

}  // namespace itrf
