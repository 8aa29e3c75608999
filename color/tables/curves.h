// Curve and matching-table models of the colour table generator (not part of the library).
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace vtx52::cc::gen {

using Table256 = std::array<std::uint8_t, 256>;
using Knots = std::vector<std::pair<int, int>>;  // (input, output), inputs strictly rising

// A smooth curve through the knots (monotone cubic Hermite, so no overshoot between knots):
// knot values are met exactly, flat knots and peaks stay flat and peaks stay peaks. Inputs
// before the first knot take its value, inputs after the last the last value.
Table256 MonotoneCurve(const Knots& knots);

// Output gamma: nearest integer to 255 (i / 255)^gamma, halves upward.
Table256 GammaTable(double gamma);

// Corner colours (printer RGB out) and the neutral at node (8, 8, 8) of one matching table.
struct LutModel {
  std::array<std::uint8_t, 3> red, green, blue, cyan, magenta, yellow;
  std::array<std::uint8_t, 3> neutral;  // output at node (8, 8, 8), input 136
};

// 16 × 16 × 16 nodes of three bytes, node (i, j, k) at ((k × 16 + j) × 16 + i) × 3.
std::vector<std::uint8_t> MatchingTable(const LutModel& model);

}  // namespace vtx52::cc::gen
