// The per-colour cache of matching and separation against the pixel-by-pixel steps.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "fast_path.h"
#include "matching.h"
#include "open.h"
#include "params.h"
#include "separation.h"

namespace vtx52::cc::testing {
namespace {

struct CacheCase {
  const char* name;
  bool match;
  std::function<void(mcc4::ParamsView&)> setup;
};

// Runs of 1 to 40 pixels of colours that recur from line to line (so later lines find them in
// the cache), with white, black, greys and primaries among them.
std::vector<std::uint8_t> RunLine(std::mt19937& rng, std::size_t width,
                                  const std::vector<std::array<std::uint8_t, 3>>& palette) {
  std::vector<std::uint8_t> rgb(3 * width);
  std::size_t x = 0;
  while (x < width) {
    const auto& c = palette[rng() % palette.size()];
    const std::size_t end = std::min(width, x + 1 + rng() % 40);
    for (; x < end; ++x)
      for (int k = 0; k < 3; ++k) rgb[k * width + x] = c[k];
  }
  return rgb;
}

void Load(Mcc4Context& c, const std::vector<std::uint8_t>& rgb, std::size_t width) {
  for (int k = 0; k < 3; ++k) std::memcpy(&c.rgb[k * c.capacity], &rgb[k * width], width);
}

// The planar line with its pixels' bytes side by side, `step` bytes a pixel; a fourth byte is
// 0, or noise that must not matter.
std::vector<std::uint8_t> Interleaved(const std::vector<std::uint8_t>& rgb, std::size_t width,
                                      std::size_t step, bool noisy, std::mt19937& rng) {
  std::vector<std::uint8_t> out(step * width);
  for (std::size_t x = 0; x < width; ++x)
    for (std::size_t k = 0; k < step; ++k)
      out[step * x + k] = k < 3 ? rgb[k * width + x] : noisy ? static_cast<std::uint8_t>(rng()) : 0;
  return out;
}

// Widths with and without a tail beyond whole groups of 16 pixels; the work line, and the
// caller's line read in place as three-byte and four-byte pixels.
TEST(ColourCache, MatchesMatchingAndSeparationPixelByPixel) {
  const CacheCase cases[] = {
      {"matched", true, [](mcc4::ParamsView&) {}},
      {"unmatched", false, [](mcc4::ParamsView&) {}},
      {"adjusted", true,
       [](mcc4::ParamsView& p) {
         p.set_densityCyan(-20), p.set_densityBlack(10), p.set_contrast(15), p.set_inkGamma(20);
       }},
      {"plain_ink", true, [](mcc4::ParamsView& p) { p.set_processFlags(2); }},
  };
  std::mt19937 rng(7);
  std::vector<std::array<std::uint8_t, 3>> palette = {
      {255, 255, 255}, {0, 0, 0}, {128, 128, 128}, {255, 0, 0}, {0, 255, 255}, {200, 30, 40}};
  for (int i = 0; i < 58; ++i)
    palette.push_back({static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                       static_cast<std::uint8_t>(rng())});
  for (const auto& cc : cases) {
    for (std::size_t width : {std::size_t{1}, std::size_t{16}, std::size_t{203}}) {
      SCOPED_TRACE(std::string(cc.name) + " width " + std::to_string(width));
      Record rec = DefaultRecord(static_cast<std::uint32_t>(width));
      mcc4::ParamsView p(rec.data());
      cc.setup(p);
      auto slow = OpenContext(rec.data());
      ASSERT_TRUE(slow);
      std::unique_ptr<Mcc4Context> fast[3];  // work line, 3 and 4 bytes a pixel
      for (auto& f : fast) ASSERT_TRUE(f = OpenContext(rec.data()));
      const LineSetup s = ReadLineSetup(p);
      ASSERT_TRUE(CanConvertCached(*fast[0], s));
      for (int line = 0; line < 6; ++line) {
        const std::vector<std::uint8_t> rgb = RunLine(rng, width, palette);
        Load(*slow, rgb, width);
        std::memset(slow->duty.data(), 0, slow->duty.size());
        slow->inksUsed = 0;
        if (cc.match) MatchLine(*slow, s);
        ASSERT_TRUE(SeparateLine(*slow, s));
        for (std::size_t step : {1, 3, 4}) {
          SCOPED_TRACE("bytes a pixel " + std::to_string(step));
          Mcc4Context& f = *fast[step == 1 ? 0 : step - 2];
          // The cache writes every duty byte itself: what the last line left must not show.
          std::memset(f.duty.data(), 0xA5, f.duty.size());
          f.inksUsed = 0;
          const std::vector<std::uint8_t> in = Interleaved(rgb, width, step, line % 2 == 1, rng);
          if (step == 1) {
            Load(f, rgb, width);
            ConvertCached(f, s, cc.match, WorkLine(f));
          } else {
            ConvertCached(f, s, cc.match, {in.data(), in.data() + 1, in.data() + 2, step});
          }
          EXPECT_EQ(f.inksUsed, slow->inksUsed);
          for (int k = 0; k < 4; ++k)
            for (std::size_t x = 0; x < width; ++x) {
              const std::size_t i = k * f.capacity + x;
              ASSERT_EQ(f.separated[i], slow->separated[i]) << "plane " << k << " pixel " << x;
              ASSERT_EQ(f.duty[i], slow->duty[i]) << "duty plane " << k << " pixel " << x;
            }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vtx52::cc::testing
