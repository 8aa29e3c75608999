// The colour parameters as the job settings record carries them and as colour correction reads
// them: one layout, with the signedness of each field.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "vtx52/mcc4.h"
#include "vtx52/records.h"

namespace vtx52 {
namespace {

struct ColourField {
  std::string name;
  std::function<std::int64_t(const DevmodeView&)> settings;
  std::function<std::int64_t(const mcc4::ParamsView&)> colour;
  bool isSigned;
};

#define VTX52_COLOUR_FIELD(name, isSigned)                                                             \
  ColourField {                                                                                        \
#name,                                                                                             \
        [](const DevmodeView&                                                                          \
               v) { return std::int64_t{v.name()}; },                                                  \
                                                   [](const mcc4::ParamsView&                          \
                                                          v) { return std::int64_t{v.name()}; },       \
                                                                                              isSigned \
  }

// Densities, ink gamma and contrast are percentages that go below zero; every other field is
// a selector or a flag, so a stored 0xFFFFFFFF is a large number, never -1 (vivid and sharpness
// included: only vivid 1 boosts, and sharpness must be 1 to 3).
TEST(ColourParameterBlock, ReadsTheSameThroughTheSettingsAndTheColourRecord) {
  const ColourField fields[] = {
      VTX52_COLOUR_FIELD(planeCount, false),
      VTX52_COLOUR_FIELD(replaceMode, false),
      VTX52_COLOUR_FIELD(densityCyan, true),
      VTX52_COLOUR_FIELD(densityMagenta, true),
      VTX52_COLOUR_FIELD(densityYellow, true),
      VTX52_COLOUR_FIELD(densityBlack, true),
      VTX52_COLOUR_FIELD(inkGamma, true),
      VTX52_COLOUR_FIELD(contrast, true),
      VTX52_COLOUR_FIELD(matchingMode, false),
      VTX52_COLOUR_FIELD(matchingVariant, false),
      VTX52_COLOUR_FIELD(gammaSelect, false),
      VTX52_COLOUR_FIELD(halftoneMethod, false),
      VTX52_COLOUR_FIELD(mediaCode, false),
      VTX52_COLOUR_FIELD(skipMatching, false),
      VTX52_COLOUR_FIELD(monoTint, false),
      VTX52_COLOUR_FIELD(tintSelect, false),
      VTX52_COLOUR_FIELD(vivid, false),
      VTX52_COLOUR_FIELD(sharpness, false),
      VTX52_COLOUR_FIELD(matchingOverride, false),
      VTX52_COLOUR_FIELD(processFlags, false),
  };
  std::array<std::uint8_t, kDevmodeSize> settings{};
  std::array<std::uint8_t, mcc4::kParamsSize> colour{};
  const DevmodeView dm(settings.data());
  const mcc4::ParamsView params(colour.data());
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    const auto& f = fields[i];
    SCOPED_TRACE(f.name);
    settings.fill(0);
    // Each field alone holds all ones, so a field read at another offset shows up as 0. The
    // fields are the block's words 0-17 and 19-20 (word 18 holds four single bytes).
    const std::size_t word = i < 18 ? i : i + 1;
    std::memset(settings.data() + DevmodeView::k_colorParams + 4 * word, 0xFF, 4);
    std::memcpy(colour.data(), settings.data() + DevmodeView::k_colorParams, kColorParamsSize);
    const std::int64_t want = f.isSigned ? -1 : std::int64_t{0xFFFFFFFF};
    EXPECT_EQ(f.settings(dm), want);
    EXPECT_EQ(f.colour(params), want);
  }
}

#undef VTX52_COLOUR_FIELD

}  // namespace
}  // namespace vtx52
