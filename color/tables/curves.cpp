// Curve and matching-table models of the colour table generator.
#include "curves.h"

#include <algorithm>
#include <cmath>

namespace vtx52::cc::gen {
namespace {

std::uint8_t RoundByte(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}

// Fritsch-Carlson tangents: zero where the secants change sign or either is flat, otherwise
// limited so that the cubic between two knots cannot leave the range of its end values.
std::vector<double> Tangents(const Knots& k) {
  const std::size_t n = k.size();
  std::vector<double> sec(n - 1), m(n);
  for (std::size_t i = 0; i + 1 < n; ++i)
    sec[i] = double(k[i + 1].second - k[i].second) / double(k[i + 1].first - k[i].first);
  m[0] = sec[0];
  m[n - 1] = sec[n - 2];
  for (std::size_t i = 1; i + 1 < n; ++i)
    m[i] = (sec[i - 1] * sec[i] <= 0) ? 0.0 : (sec[i - 1] + sec[i]) / 2;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (sec[i] == 0) {
      m[i] = m[i + 1] = 0;
      continue;
    }
    const double a = m[i] / sec[i], b = m[i + 1] / sec[i];
    const double r = a * a + b * b;
    if (r > 9) {
      const double t = 3 / std::sqrt(r);
      m[i] = t * a * sec[i];
      m[i + 1] = t * b * sec[i];
    }
  }
  return m;
}

}  // namespace

Table256 MonotoneCurve(const Knots& k) {
  const std::vector<double> m = Tangents(k);
  Table256 t{};
  for (int x = 0; x < 256; ++x) {
    if (x <= k.front().first) {
      t[x] = RoundByte(k.front().second);
      continue;
    }
    if (x >= k.back().first) {
      t[x] = RoundByte(k.back().second);
      continue;
    }
    std::size_t i = 0;
    while (k[i + 1].first < x) ++i;
    const double h = k[i + 1].first - k[i].first;
    const double s = (x - k[i].first) / h;
    const double h00 = (1 + 2 * s) * (1 - s) * (1 - s), h10 = s * (1 - s) * (1 - s);
    const double h01 = s * s * (3 - 2 * s), h11 = s * s * (s - 1);
    t[x] =
        RoundByte(h00 * k[i].second + h10 * h * m[i] + h01 * k[i + 1].second + h11 * h * m[i + 1]);
  }
  return t;
}

Table256 GammaTable(double gamma) {
  Table256 t{};
  for (int i = 0; i < 256; ++i) t[i] = RoundByte(255.0 * std::pow(i / 255.0, gamma));
  return t;
}

// The table is a tetrahedral blend of the eight corner colours, like the interpolation that
// reads it, followed per output channel by a power curve that puts the neutral of node
// (8, 8, 8) where the model asks. Corners are first taken back through that curve so that
// they come out exactly as given; each primary ramp from white and the grey axis stay monotone.
std::vector<std::uint8_t> MatchingTable(const LutModel& mdl) {
  using Rgb = std::array<double, 3>;
  double gam[3];
  for (int c = 0; c < 3; ++c) gam[c] = std::log(mdl.neutral[c] / 255.0) / std::log(136.0 / 255.0);
  auto pre = [&](const std::array<std::uint8_t, 3>& v) {
    Rgb r;
    for (int c = 0; c < 3; ++c) r[c] = 255.0 * std::pow(v[c] / 255.0, 1.0 / gam[c]);
    return r;
  };
  const Rgb primary[3] = {pre(mdl.red), pre(mdl.green), pre(mdl.blue)};
  // secondary[a][b]: the corner of channels a and b both full.
  const Rgb yel = pre(mdl.yellow), mag = pre(mdl.magenta), cya = pre(mdl.cyan);
  const Rgb* secondary[3][3] = {
      {nullptr, &yel, &mag}, {&yel, nullptr, &cya}, {&mag, &cya, nullptr}};

  std::vector<std::uint8_t> lut(16 * 16 * 16 * 3);
  for (int k = 0; k < 16; ++k)
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i) {
        const double f[3] = {i / 15.0, j / 15.0, k / 15.0};
        int order[3] = {0, 1, 2};
        std::stable_sort(order, order + 3, [&](int a, int b) { return f[a] > f[b]; });
        const double a = f[order[0]], b = f[order[1]], c = f[order[2]];
        const Rgb& p = primary[order[0]];
        const Rgb& s = *secondary[order[0]][order[1]];
        const std::size_t at = ((k * 16 + j) * 16 + i) * 3;
        for (int ch = 0; ch < 3; ++ch) {
          const double lin = (a - b) * p[ch] + (b - c) * s[ch] + c * 255.0;
          lut[at + ch] = RoundByte(255.0 * std::pow(lin / 255.0, gam[ch]));
        }
      }
  return lut;
}

}  // namespace vtx52::cc::gen
