// Golden checksums of whole conversions of the test image: any change of one output bit, for
// example by an optimisation, fails here. Run with VTX52_UPDATE_GOLDEN=1 to rewrite them after
// a deliberate change of the output, and say why in the commit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "execute.h"
#include "golden_image.h"
#include "open.h"
#include "params.h"
#include "quad_diffusion.h"

namespace vtx52::cc::testing {
namespace {

// Folder that holds both the stored test image and checksums.txt; VTX52_SOURCE_DIR has to be
// defined by the build for this to compile.
const std::string kDir = std::string(VTX52_SOURCE_DIR) + "/tests/color/golden";

// Receipt-colour style replacement list: one plain entry, one marked for duty 165, one inactive.
const std::uint8_t kReplaceList[3 * 8] = {0x11, 10, 20, 30, 200,  40, 40, 0,   0x13, 250, 100, 50,
                                          0,    0,  90, 0,  0x01, 0,  0,  255, 255,  0,   0,   0};

// One conversion setting: name is the key in checksums.txt, and setup edits the default record
// after the height is set and before the context opens.
struct GoldenCase {
  const char* name;
  std::function<void(mcc4::ParamsView&)> setup;
};

// Names must be unique because checksums are looked up by name; a new case has no stored sum until
// a run with VTX52_UPDATE_GOLDEN=1 writes it, and ConversionsMatchTheirChecksums fails on it until
// then.
const GoldenCase kCases[] = {
    {"diffusion", [](mcc4::ParamsView&) {}},
    {"joint_adjusted",
     [](mcc4::ParamsView& p) {
       // The comma operator chains the setters; they run left to right, like separate statements.
       p.set_halftoneMethod(3), p.set_mediaCode(0x01020001), p.set_vivid(1), p.set_sharpness(1);
       p.set_densityCyan(-20), p.set_densityMagenta(10), p.set_densityBlack(5);
       p.set_contrast(15), p.set_inkGamma(20), p.set_gammaSelect(3);
     }},
    {"dither_tint",
     [](mcc4::ParamsView& p) {
       p.set_halftoneMethod(1), p.set_mediaCode(2), p.set_monoTint(1), p.set_tintSelect(3);
     }},
    {"dither_media4", [](mcc4::ParamsView& p) { p.set_halftoneMethod(1), p.set_mediaCode(4); }},
    {"snap_replace",
     [](mcc4::ParamsView& p) {
       // kReplaceList holds three 8-byte entries, which matches the count of 3 set here.
       p.set_processFlags(1), p.set_replaceMode(1), p.set_replaceCount(3);
       p.set_replaceList(kReplaceList), p.set_mediaCode(0x01010005), p.set_sharpness(3);
     }},
    {"replace_no_matching",
     [](mcc4::ParamsView& p) {
       p.set_replaceMode(1), p.set_replaceCount(3), p.set_replaceList(kReplaceList);
       p.set_matchingMode(6), p.set_halftoneMethod(3);
     }},
    {"plain_ink",
     [](mcc4::ParamsView& p) {
       p.set_processFlags(2), p.set_deviceFlags(0x2011), p.set_mediaCode(0x01020005);
       p.set_matchingVariant(2);
     }},
    {"no_under_colour", [](mcc4::ParamsView& p) { p.set_deviceFlags(0x20), p.set_gammaSelect(1); }},
    {"black_only",
     [](mcc4::ParamsView& p) {
       p.set_planeCount(1), p.set_halftoneMethod(3), p.set_densityBlack(-30);
     }},
    {"black_only_dither",
     [](mcc4::ParamsView& p) { p.set_planeCount(1), p.set_halftoneMethod(1), p.set_sharpness(2); }},
    {"palette", [](mcc4::ParamsView& p) { p.set_deviceFlags(0x100), p.set_halftoneMethod(1); }},
    {"copy_8bit", [](mcc4::ParamsView& p) { p.set_deviceFlags(0x4000), p.set_matchingMode(6); }},
    {"rgbx_input", [](mcc4::ParamsView& p) { p.set_inputFormat(mcc4::kInputRgbx); }},
    {"planar_input", [](mcc4::ParamsView& p) { p.set_inputFormat(mcc4::kInputPlanarAlt); }},
    {"ink_input",
     [](mcc4::ParamsView& p) {
       p.set_inputFormat(mcc4::kInputInkInterleaved), p.set_halftoneMethod(3);
     }},
    {"ink_planar_input", [](mcc4::ParamsView& p) { p.set_inputFormat(mcc4::kInputInkPlanar); }},
};

// The source line in the format the record asks for.
std::vector<std::uint8_t> SourceLine(const RgbImage& im, int y, std::uint32_t format) {
  // Rows are unpadded, so row y starts at y * width * 3 bytes.
  const std::uint8_t* px = &im.rgb[static_cast<std::size_t>(y) * im.width * 3];
  const std::size_t w = im.width;
  std::vector<std::uint8_t> out;
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint8_t r = px[3 * x], g = px[3 * x + 1], b = px[3 * x + 2];
    // K is what the brightest channel leaves out, and each ink is what remains after K; for
    // example, 200/100/50 gives k 55 and inks 0, 100 and 150. No ink goes negative, because every
    // channel is at most the maximum.
    const std::uint8_t k = static_cast<std::uint8_t>(255 - std::max({r, g, b}));
    const std::uint8_t ink[4] = {std::uint8_t(255 - r - k), std::uint8_t(255 - g - k),
                                 std::uint8_t(255 - b - k), k};
    // Interleaved layouts are appended pixel by pixel; for the planar layouts out stays empty here
    // and is filled below.
    if (format == mcc4::kInputRgb) out.insert(out.end(), {r, g, b});
    // The fourth byte of each RGBX pixel is a fixed filler, so the source and its checksum do not
    // vary between runs.
    if (format == mcc4::kInputRgbx) out.insert(out.end(), {r, g, b, 0x5A});
    if (format == mcc4::kInputInkInterleaved) out.insert(out.end(), ink, ink + 4);
  }
  // In the planar layouts, plane p takes w bytes starting at p * w: three RGB planes or four ink
  // planes.
  if (format == mcc4::kInputPlanarAlt || format == mcc4::kInputInkPlanar) {
    const int planes = format == mcc4::kInputPlanarAlt ? 3 : 4;
    out.resize(w * planes);
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t r = px[3 * x], g = px[3 * x + 1], b = px[3 * x + 2];
      const std::uint8_t k = static_cast<std::uint8_t>(255 - std::max({r, g, b}));
      const std::uint8_t v[4] = {r, g, b, k};
      const std::uint8_t ink[4] = {std::uint8_t(255 - r - k), std::uint8_t(255 - g - k),
                                   std::uint8_t(255 - b - k), k};
      for (int p = 0; p < planes; ++p) out[p * w + x] = planes == 3 ? v[p] : ink[p];
    }
  }
  return out;
}

// FNV-1a over every output byte of every line of the image, through the library's entry
// points or, to reach settings of this program's own copy of the inner steps, through those.
std::uint64_t Convert(const RgbImage& im, const GoldenCase& c, bool innerSteps = false) {
  Record rec = DefaultRecord(static_cast<std::uint32_t>(im.width));
  mcc4::ParamsView p(rec.data());
  p.set_height(static_cast<std::uint32_t>(im.height));
  c.setup(p);
  // The inner-steps context is owned by the unique_ptr and is not passed to MCC4Close; the library
  // context is closed at the end.
  std::unique_ptr<Mcc4Context> inner = innerSteps ? OpenContext(rec.data()) : nullptr;
  Mcc4Context* ctx = innerSteps ? inner.get() : MCC4Init(rec.data());
  EXPECT_NE(ctx, nullptr) << c.name;
  if (!ctx) return 0;
  // This is the FNV-1a 64-bit offset basis, and the multiplier in the hash loop is the FNV prime.
  std::uint64_t h = 1469598103934665603ull;
  // Four bytes a pixel are cleared before every line, so bytes that a conversion leaves unwritten
  // still hash the same way on every run.
  std::vector<std::uint8_t> dst(4 * static_cast<std::size_t>(im.width));
  for (int y = 0; y < im.height; ++y) {
    // The line number is set before each line, because the halftone scan direction follows its
    // parity.
    p.set_lineNumber(static_cast<std::uint32_t>(y));
    // The format is read back after setup, so cases that choose an input format get their source
    // in that layout.
    const std::vector<std::uint8_t> src = SourceLine(im, y, p.inputFormat());
    std::fill(dst.begin(), dst.end(), 0);
    const int done = innerSteps ? ExecuteLine(*ctx, src.data(), dst.data())
                                : MCC4Execution(ctx, src.data(), dst.data());
    EXPECT_EQ(done, 1) << c.name << " line " << y;
    for (std::uint8_t b : dst) h = (h ^ b) * 1099511628211ull;
  }
  if (!innerSteps) {
    EXPECT_EQ(MCC4Close(ctx), 1);
  }
  return h;
}

// Reads whitespace-separated name and checksum pairs. A missing file gives an empty map, and for a
// repeated name the last pair wins.
std::map<std::string, std::string> ReadChecksums() {
  std::map<std::string, std::string> m;
  std::ifstream f(kDir + "/checksums.txt");
  std::string name, sum;
  while (f >> name >> sum) m[name] = sum;
  return m;
}

std::string Hex(std::uint64_t v) {
  char buf[17];
  // Sixteen lowercase hex digits plus the terminator exactly fill buf.
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

TEST(Golden, StoredImageIsTheGeneratedOne) {
  // In update mode the generated image is written first, so the comparison below checks the file
  // that was just written.
  if (std::getenv("VTX52_UPDATE_GOLDEN")) {
    ASSERT_TRUE(WritePpm(kDir + "/test_image.ppm", MakeGoldenImage()));
  }
  const auto stored = ReadPpm(kDir + "/test_image.ppm");
  ASSERT_TRUE(stored.has_value()) << "missing " << kDir << "/test_image.ppm";
  const RgbImage made = MakeGoldenImage();
  EXPECT_EQ(stored->width, made.width);
  // Height is not compared on its own; a height mismatch shows up as a difference in byte count.
  EXPECT_EQ(stored->rgb, made.rgb);
}

TEST(Golden, ConversionsMatchTheirChecksums) {
  const auto image = ReadPpm(kDir + "/test_image.ppm");
  ASSERT_TRUE(image.has_value());
  // In update mode every case is still converted, but nothing is compared; the whole checksum file
  // is rewritten at the end.
  const bool update = std::getenv("VTX52_UPDATE_GOLDEN") != nullptr;
  const auto stored = ReadChecksums();
  std::ostringstream fresh;
  for (const GoldenCase& c : kCases) {
    const std::string sum = Hex(Convert(*image, c));
    fresh << c.name << " " << sum << "\n";
    if (update) continue;
    const auto it = stored.find(c.name);
    ASSERT_NE(it, stored.end()) << "no stored checksum for " << c.name;
    EXPECT_EQ(sum, it->second) << c.name;
  }
  if (update) std::ofstream(kDir + "/checksums.txt", std::ios::trunc) << fresh.str();
}

// The SSE2 build of the four-lane diffusion, which a processor with AVX2 would not otherwise
// run here, gives the same output. (The switch reaches this program's copy of the inner steps,
// not the shared library's.)
TEST(Golden, BaselineBuildMatchesTheChecksums) {
  const auto image = ReadPpm(kDir + "/test_image.ppm");
  ASSERT_TRUE(image.has_value());
  const auto stored = ReadChecksums();
  // This is a process-wide switch, and it is set back to the best build at the end so that later
  // tests run that build.
  SetQuadIsa(QuadIsa::kBaseline);
  for (const GoldenCase& c : kCases) {
    const auto it = stored.find(c.name);
    ASSERT_NE(it, stored.end()) << "no stored checksum for " << c.name;
    // innerSteps routes the conversion through OpenContext and ExecuteLine, the only path the
    // switch reaches, and it is compared against the same stored sums as the library path.
    EXPECT_EQ(Hex(Convert(*image, c, true)), it->second) << c.name;
  }
  SetQuadIsa(QuadIsa::kBest);
}

}  // namespace
}  // namespace vtx52::cc::testing
