// End to end: vtx52 prints the sample label and picture to a file port; the stream must decode
// cleanly, and the decoded page, blurred back to continuous tone, must look like the page
// rendered directly from the PDF.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>

#include "run_program.h"

namespace vtx52::e2e {
namespace {

namespace fs = std::filesystem;
const fs::path kSamples = fs::path(VTX52_SOURCE_DIR) / "samples";

struct Rgb {
  int width = 0, height = 0;
  std::vector<double> px;  // 3 values per pixel, 0..255
  const double* at(int x, int y) const {
    return &px[3 * (static_cast<std::size_t>(y) * width + x)];
  }
};

std::optional<Rgb> ReadPng(const fs::path& path) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return std::nullopt;
  img.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, bytes.data(), 0, nullptr)) return std::nullopt;
  Rgb out{static_cast<int>(img.width), static_cast<int>(img.height), {}};
  out.px.assign(bytes.begin(), bytes.end());
  return out;
}

// Averages blocks of `f` x `f` pixels: the halftone's dots become the tone they stand for.
Rgb Blur(const Rgb& in, int f) {
  Rgb out{in.width / f, in.height / f, {}};
  out.px.assign(3 * static_cast<std::size_t>(out.width) * out.height, 0);
  for (int y = 0; y < out.height * f; ++y)
    for (int x = 0; x < out.width * f; ++x)
      for (int c = 0; c < 3; ++c)
        out.px[3 * (static_cast<std::size_t>(y / f) * out.width + x / f) + c] +=
            in.at(x, y)[c] / (f * f);
  return out;
}

// Solves the 4 x 4 system a x = b in place (Gaussian elimination with pivoting).
std::array<double, 4> Solve(std::array<std::array<double, 4>, 4> a, std::array<double, 4> b) {
  for (int i = 0; i < 4; ++i) {
    int pivot = i;
    for (int r = i + 1; r < 4; ++r)
      if (std::abs(a[r][i]) > std::abs(a[pivot][i])) pivot = r;
    std::swap(a[i], a[pivot]);
    std::swap(b[i], b[pivot]);
    if (std::abs(a[i][i]) < 1e-9) return {0, 0, 0, 0};
    for (int r = 0; r < 4; ++r) {
      if (r == i) continue;
      const double f = a[r][i] / a[i][i];
      for (int c = 0; c < 4; ++c) a[r][c] -= f * a[i][c];
      b[r] -= f * b[i];
    }
  }
  return {b[0] / a[0][0], b[1] / a[1][1], b[2] / a[2][2], b[3] / a[3][3]};
}

// Mean colour error of `printed` laid on `reference` at the best small offset; the printed
// page starts inside the paper's margins, so its position is searched, not assumed. Colour
// correction deliberately maps colours (matching tables, black generation, ink limits, duty),
// so the print's colours are first mapped onto the reference's by the best affine colour
// transform (least squares): what remains is a different picture (a missing, shifted or
// mirrored band, a misplaced plane), not a different rendering of the same colours.
double MeanError(const Rgb& printed, const Rgb& reference, int search) {
  double best = 1e9;
  for (int dy = -search; dy <= search; ++dy)
    for (int dx = -search; dx <= search; ++dx) {
      std::vector<std::pair<const double*, const double*>> pairs;
      for (int y = 0; y < printed.height; ++y)
        for (int x = 0; x < printed.width; ++x) {
          const int rx = x + dx, ry = y + dy;
          if (rx >= 0 && ry >= 0 && rx < reference.width && ry < reference.height)
            pairs.emplace_back(printed.at(x, y), reference.at(rx, ry));
        }
      if (pairs.size() < static_cast<std::size_t>(printed.width * printed.height / 2)) continue;
      std::array<std::array<double, 4>, 4> ata{};
      std::array<std::array<double, 4>, 3> atb{};
      for (const auto& [p, r] : pairs) {
        const double v[4] = {p[0], p[1], p[2], 1.0};
        for (int i = 0; i < 4; ++i) {
          for (int j = 0; j < 4; ++j) ata[i][j] += v[i] * v[j];
          for (int c = 0; c < 3; ++c) atb[c][i] += v[i] * r[c];
        }
      }
      std::array<std::array<double, 4>, 3> m;
      for (int c = 0; c < 3; ++c) m[c] = Solve(ata, atb[c]);
      double sum = 0;
      for (const auto& [p, r] : pairs)
        for (int c = 0; c < 3; ++c)
          sum += std::abs(m[c][0] * p[0] + m[c][1] * p[1] + m[c][2] * p[2] + m[c][3] - r[c]);
      best = std::min(best, sum / (3.0 * pairs.size()));
    }
  return best;
}

// Mean colour error (0-255 scale, after the colour fit) that a correct print stays under.
constexpr double kThreshold = 30.0;

class PrintEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("vtx52-e2e-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    const auto added =
        RunProgram(dir, {"vtx52", "printer", "add", "Label", "--port", "file:" + Out().string()});
    ASSERT_EQ(added.exit_code, 0) << added.err;
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path Out() const { return dir / "label.prn"; }

  // Prints, checks the stream and writes its pages; the composite of page 1.
  std::optional<Rgb> PrintAndDecode(const fs::path& file, std::vector<std::string> options) {
    std::vector<std::string> args = {"vtx52", "print", file.string(), "-p", "Label"};
    for (auto& o : options) args.insert(args.end(), {"-o", o});
    const auto printed = RunProgram(dir, args);
    EXPECT_EQ(printed.exit_code, 0) << printed.err;
    EXPECT_NE(printed.err.find("page 1 of 1"), std::string::npos) << printed.err;
    const auto decoded = RunProgram(
        dir, {"vtx52", "decode", "--check", "--planes", (dir / "planes").string(), Out().string()});
    EXPECT_EQ(decoded.exit_code, 0) << decoded.err;
    return ReadPng(dir / "planes" / "page-1.png");
  }

  fs::path dir;
};

TEST_F(PrintEndToEnd, LabelPdfLooksLikeThePdf) {
  const auto printed = PrintAndDecode(kSamples / "label-4x6.pdf", {"resolution=600"});
  ASSERT_TRUE(printed);
  const auto ref =
      RunProgram(dir, {"/usr/bin/pdftoppm", "-r", "50", "-png", "-singlefile",
                       (kSamples / "label-4x6.pdf").string(), (dir / "reference").string()});
  ASSERT_EQ(ref.exit_code, 0) << ref.err;
  const auto reference = ReadPng(dir / "reference.png");
  ASSERT_TRUE(reference);
  const Rgb blurred = Blur(*printed, 12);  // 600 dpi to 50 dpi
  const double error = MeanError(blurred, *reference, 12);
  // The same print with two bands of rows swapped (the photo and the text swatches): what a
  // band placed at the wrong position would look like. It must score clearly worse.
  Rgb damaged = blurred;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < damaged.width; ++x)
      for (int c = 0; c < 3; ++c)
        std::swap(damaged.px[3 * (static_cast<std::size_t>(60 + y) * damaged.width + x) + c],
                  damaged.px[3 * (static_cast<std::size_t>(180 + y) * damaged.width + x) + c]);
  const double wrong = MeanError(damaged, *reference, 12);
  RecordProperty("mean_colour_error", std::to_string(error));
  RecordProperty("swapped_bands_error", std::to_string(wrong));
  std::cerr << "mean colour error " << error << ", with two bands swapped " << wrong << "\n";
  EXPECT_LT(error, kThreshold);
  EXPECT_GT(wrong, kThreshold);
}

// Where the 3:2 landscape picture lands: turned to fill a portrait label unless an orientation
// is asked for, and filling a borderless label edge to edge (cut where it overflows).
TEST_F(PrintEndToEnd, PictureIsTurnedAndFittedOrFilled) {
  struct Case {
    std::vector<std::string> options;
    double aspect;  // of the inked area, width / height
    int min_width, min_height;
    bool edge_to_edge;  // ink on every edge of the page
  };
  const Case kCases[] = {
      // The printable area at 600 dpi is 2272 x 3492 dots: turned, the picture spans its width.
      {{}, 2.0 / 3.0, 2200, 3300, false},
      {{"orientation=portrait"}, 1.5, 2200, 1400, false},
      {{"orientation=landscape"}, 2.0 / 3.0, 2200, 3300, false},
      {{"paper=269"}, 0, 2300, 3500, true},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> options = {"resolution=600", "halftone=dither"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(c.options.empty() ? "no orientation" : c.options[0]);
    fs::remove(Out());  // the file port adds each job to the file
    const auto printed = PrintAndDecode(kSamples / "picture.png", options);
    ASSERT_TRUE(printed);
    int top = printed->height, bottom = -1, left = printed->width, right = -1;
    for (int y = 0; y < printed->height; ++y)
      for (int x = 0; x < printed->width; ++x) {
        const double* p = printed->at(x, y);
        if (p[0] + p[1] + p[2] < 3 * 200.0) {
          top = std::min(top, y), bottom = std::max(bottom, y);
          left = std::min(left, x), right = std::max(right, x);
        }
      }
    ASSERT_GT(right, left);
    const int w = right - left + 1, h = bottom - top + 1;
    if (c.aspect > 0) {
      EXPECT_NEAR(static_cast<double>(w) / h, c.aspect, 0.05);
    }
    EXPECT_GT(w, c.min_width);
    EXPECT_GT(h, c.min_height);
    if (c.edge_to_edge) {
      EXPECT_LE(left, 2);
      EXPECT_LE(top, 2);
      // The planes' rows are whole 32-dot words; the printable width of the borderless 4 x 6 in
      // label (101.6 mm and 1.6 mm into the gaps) is 2437 dots.
      EXPECT_GE(right, 2437 - 3);
      EXPECT_GE(bottom, printed->height - 3);
    }
  }
}

TEST_F(PrintEndToEnd, ClearErrors) {
  std::ofstream(dir / "notes.pdf") << "plain text, not a PDF\n";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* says;
  };
  const std::string label = (kSamples / "label-4x6.pdf").string();
  const Case cases[] = {
      {{"vtx52", "print", label, "-p", "Nowhere"}, 3, "printer 'Nowhere' does not exist"},
      {{"vtx52", "print", (dir / "notes.pdf").string(), "-p", "Label"}, 4, "unsupported file type"},
      {{"vtx52", "print", (dir / "missing.pdf").string(), "-p", "Label"}, 3, "missing.pdf"},
      {{"vtx52", "print", label, "-p", "Label", "-o", "paper=Poster A0"}, 3, "Poster A0"},
      {{"vtx52", "print", label, "-p", "Label", "-o", "copies=lots"}, 2, "copies"},
      {{"vtx52", "print", label, "-p", "Label", "-o", "gloss=high"}, 2, "unknown option"},
  };
  for (const auto& c : cases) {
    const auto r = RunProgram(dir, c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(Out()) && fs::file_size(Out()) > 0) << "no failed job reached the port";
}

}  // namespace
}  // namespace vtx52::e2e
