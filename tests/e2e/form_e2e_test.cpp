// End to end: vtx52 records a form from one picture, prints another over it on the virtual
// printer, and the printer's picture of the page shows the form and the page combined as the
// overlay variant says.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "run_program.h"
#include "vtx52/stream/decoder.h"

namespace vtx52::e2e {
namespace {

namespace fs = std::filesystem;

struct Box {
  double x0, y0, x1, y1;  // fractions of the picture
  std::uint8_t r, g, b;
};

// Writes a 200 x 100 picture (the 2:1 label's shape), white with `boxes` painted in order.
bool WritePicture(const fs::path& path, const std::vector<Box>& boxes) {
  constexpr int kW = 200, kH = 100;
  std::vector<std::uint8_t> rgb(3 * kW * kH, 255);
  for (const auto& b : boxes)
    for (int y = static_cast<int>(b.y0 * kH); y < static_cast<int>(b.y1 * kH); ++y)
      for (int x = static_cast<int>(b.x0 * kW); x < static_cast<int>(b.x1 * kW); ++x) {
        std::uint8_t* p = &rgb[3 * (static_cast<std::size_t>(y) * kW + x)];
        p[0] = b.r, p[1] = b.g, p[2] = b.b;
      }
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = kW;
  img.height = kH;
  img.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  // Mean colour of the square of side 2 r + 1 around (x, y).
  std::array<double, 3> Mean(int x, int y, int r) const {
    std::array<double, 3> sum{};
    int n = 0;
    for (int j = y - r; j <= y + r; ++j)
      for (int i = x - r; i <= x + r; ++i) {
        if (i < 0 || j < 0 || i >= width || j >= height) continue;
        for (int c = 0; c < 3; ++c)
          sum[c] += rgb[3 * (static_cast<std::size_t>(j) * width + i) + c];
        ++n;
      }
    for (auto& s : sum) s /= n > 0 ? n : 1;
    return sum;
  }
};

std::optional<Picture> ReadPicture(const fs::path& path) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return std::nullopt;
  img.format = PNG_FORMAT_RGB;
  Picture p{static_cast<int>(img.width), static_cast<int>(img.height), {}};
  p.rgb.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, p.rgb.data(), 0, nullptr)) return std::nullopt;
  return p;
}

// What a printed spot looks like, from the mean of its dithered dots.
enum class Look { kWhite, kCyan, kMagenta, kBlue, kOther };

// The printer's picture shows the inks in their colours on label stock: magenta ink lets less
// blue through than red, and cyan over magenta is a dark blue.
Look LookOf(const std::array<double, 3>& c) {
  const auto high = [](double v) { return v > 150; };
  const auto low = [](double v) { return v < 110; };
  if (high(c[0]) && high(c[1]) && high(c[2])) return c[1] > 230 ? Look::kWhite : Look::kOther;
  if (low(c[0]) && high(c[1]) && high(c[2])) return Look::kCyan;
  if (high(c[0]) && low(c[1]) && c[2] > 100) return Look::kMagenta;
  if (low(c[0]) && low(c[1]) && c[2] > std::max(c[0], c[1]) + 40) return Look::kBlue;
  return Look::kOther;
}

const char* Name(Look l) {
  constexpr const char* kNames[] = {"white", "cyan", "magenta", "blue", "other"};
  return kNames[static_cast<int>(l)];
}

// The form: magenta over the left 60 % of the picture. The page: a cyan box across the form's
// edge, and a magenta bar down its right side, so that every band of the page has ink and its
// magenta plane is never empty.
const std::vector<Box> kForm = {{0.0, 0.0, 0.6, 1.0, 255, 0, 255}};
const std::vector<Box> kPage = {{0.4, 0.2, 0.8, 0.8, 0, 255, 255},
                                {0.9, 0.0, 0.94, 1.0, 255, 0, 255}};

class FormEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("vtx52-form-e2e-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    const auto added = RunProgram(dir, {"vtx52", "printer", "add", "Label", "--virtual"});
    ASSERT_EQ(added.exit_code, 0) << added.err;
    ASSERT_TRUE(WritePicture(dir / "form.png", kForm));
    ASSERT_TRUE(WritePicture(dir / "page.png", kPage));
  }
  void TearDown() override {
    RunProgram(dir, {"vtx52", "printer", "remove", "Label"});
    fs::remove_all(dir);
  }

  fs::path Out() const { return dir / "virtual" / "Label" / "out"; }
  std::set<fs::path> Jobs() const {
    std::set<fs::path> jobs;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Out(), ec)) jobs.insert(e.path());
    return jobs;
  }

  // The small 2:1 label at 600 dpi keeps the pictures small.
  RunResult Print(const std::string& picture, std::vector<std::string> extra,
                  const std::string& printer = "Label") {
    std::vector<std::string> args = {
        "vtx52",     "print", (dir / picture).string(), "-p", printer,          "-o",
        "paper=262", "-o",    "resolution=600",         "-o", "halftone=dither"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(dir, args);
  }

  // Waits for a job directory not in `before` with the printer's page `page`.
  std::optional<fs::path> NewJob(const std::set<fs::path>& before, const char* page) {
    for (int i = 0; i < 600; ++i) {
      for (const auto& job : Jobs())
        if (!before.count(job) && fs::exists(job / page)) return job;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
  }

  fs::path dir;
};

struct Spot {
  const char* what;
  double x, y;  // in the picture
};
// Form only, form under the page's cyan, page only, neither.
const Spot kSpots[] = {{"form alone", 0.2, 0.5},
                       {"form under the page", 0.5, 0.5},
                       {"page alone", 0.7, 0.5},
                       {"neither", 0.85, 0.5}};

struct OverlayCase {
  const char* name;
  const char* overlayType;  // APGI_DWOVERLAYTYPE, or none: the driver's default
  const char* variant;
  bool mask;
  Look looks[4];  // at the spots above
};

TEST_F(FormEndToEnd, PageOverARecordedFormOnTheVirtualPrinter) {
  auto before = Jobs();
  // A relative form path names the working folder, wherever the driver runs.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  const auto recorded = Print("form.png", {"--record-form", "shop.ofe"});
  fs::current_path(cwd);
  ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
  ASSERT_TRUE(fs::exists(dir / "shop.ofe"));
  EXPECT_NE(recorded.err.find((dir / "shop.ofe").string()), std::string::npos) << recorded.err;

  // By default the printer merges the form itself by the page mask, which it never prints.
  // Merged by the driver, variant 2 shows the form only where the page is white, variant 1
  // adds the form's ink to the page's.
  const OverlayCase cases[] = {
      {"printer merges",
       nullptr,
       "2",
       true,
       {Look::kWhite, Look::kCyan, Look::kCyan, Look::kWhite}},
      {"variant 2",
       "0x80000002",
       "2",
       false,
       {Look::kMagenta, Look::kCyan, Look::kCyan, Look::kWhite}},
      {"variant 1",
       "0x80000002",
       "1",
       false,
       {Look::kMagenta, Look::kBlue, Look::kCyan, Look::kWhite}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.overlayType) {
      const auto set = RunProgram(
          dir, {"vtx52", "printer", "data", "set", "Label", "APGI_DWOVERLAYTYPE", c.overlayType});
      ASSERT_EQ(set.exit_code, 0) << set.err;
    }
    before = Jobs();
    const auto printed =
        Print("page.png", {"--form", (dir / "shop.ofe").string(), "--form-variant", c.variant});
    ASSERT_EQ(printed.exit_code, 0) << printed.err;
    const auto job = NewJob(before, "page-002.json");
    ASSERT_TRUE(job) << "the printer printed no form and page";
    std::ifstream record(*job / "page-002.json");
    const std::string json((std::istreambuf_iterator<char>(record)), {});
    EXPECT_NE(json.find(c.mask ? "\"mask\": true" : "\"mask\": false"), std::string::npos) << json;

    // The form's page shows where the picture lies: its magenta spans the left 60 %.
    const auto form = ReadPicture(*job / "page-001.png");
    const auto page = ReadPicture(*job / "page-002.png");
    ASSERT_TRUE(form && page);
    int left = form->width, right = -1, top = form->height, bottom = -1;
    for (int y = 0; y < form->height; ++y)
      for (int x = 0; x < form->width; ++x)
        if (form->rgb[3 * (static_cast<std::size_t>(y) * form->width + x) + 1] < 128) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GT(right, left);
    ASSERT_GT(bottom, top);
    const double width = (right - left + 1) / 0.6;
    for (int i = 0; i < 4; ++i) {
      const int x = left + static_cast<int>(kSpots[i].x * width);
      const int y = top + static_cast<int>(kSpots[i].y * (bottom - top + 1));
      const auto mean = page->Mean(x, y, 8);
      EXPECT_EQ(LookOf(mean), c.looks[i]) << kSpots[i].what << ": " << Name(LookOf(mean)) << " ("
                                          << mean[0] << ", " << mean[1] << ", " << mean[2] << ")";
    }
  }
}

TEST_F(FormEndToEnd, BadFormsAreRefusedBeforeAnythingIsSent) {
  std::ofstream(dir / "notes.ofe") << "not a form\n";
  fs::create_directories(dir / "folder.ofe");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string says;
  };
  const Case cases[] = {
      {{"--form", (dir / "missing.ofe").string()}, 3, (dir / "missing.ofe").string()},
      {{"--form", (dir / "notes.ofe").string()}, 4, (dir / "notes.ofe").string()},
      {{"--form", (dir / "folder.ofe").string()}, 4, "is a directory"},
      {{"--record-form", (dir / "folder.ofe").string()}, 2, "is a directory"},
      {{"--record-form", (dir / "form.txt").string()}, 2, ".ofe"},
      {{"--record-form", (dir / "notes.ofe").string()}, 1, (dir / "notes.ofe").string()},
      {{"--record-form", (dir / "a.ofe").string(), "--form", (dir / "notes.ofe").string()},
       2,
       "excludes"},
      {{"--record-form", (dir / "two.ofe").string(), (dir / "form.png").string()}, 2, "one file"},
      {{"--form-id", "3"}, 2, "--form-id needs"},
  };
  for (const auto& c : cases) {
    const auto r = Print("page.png", c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_TRUE(Jobs().empty()) << "no refused job reached the printer";
  std::ifstream notes(dir / "notes.ofe");
  std::string kept;
  std::getline(notes, kept);
  EXPECT_EQ(kept, "not a form");
}

// The form id: the number of the first recorded form page, and, when printing, the one form
// page every page is printed over; a number the form does not have fails the page.
TEST_F(FormEndToEnd, FormIdChoosesTheFormPage) {
  const fs::path prn = dir / "file.prn";
  const auto added =
      RunProgram(dir, {"vtx52", "printer", "add", "File", "--port", "file:" + prn.string()});
  ASSERT_EQ(added.exit_code, 0) << added.err;
  const std::string form = (dir / "numbered.ofe").string();
  const auto recorded = Print("form.png", {"--record-form", form, "--form-id", "7"}, "File");
  ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
  struct Case {
    std::vector<std::string> id;
    int exit_code;
  };
  const Case cases[] = {{{}, 0}, {{"--form-id", "7"}, 0}, {{"--form-id", "8"}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.empty() ? "no id" : c.id[1]);
    fs::remove(prn);
    std::vector<std::string> args = {"--form", form};
    args.insert(args.end(), c.id.begin(), c.id.end());
    const auto printed = Print("page.png", args, "File");
    ASSERT_EQ(printed.exit_code, c.exit_code) << printed.err;
    if (c.exit_code != 0) {
      EXPECT_FALSE(fs::exists(prn) && fs::file_size(prn) > 0) << "the failed job was sent";
      continue;
    }
    std::ifstream in(prn, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    stream::DecodeOptions strict;
    strict.strict = true;
    strict.keep_raster = false;
    const auto decoded = stream::DecodeAll(bytes, strict);
    ASSERT_FALSE(decoded.fault) << decoded.fault->reason;
    ASSERT_EQ(decoded.pages.size(), 2u);  // the form's page, then the job's
    EXPECT_EQ(decoded.pages[0].setup.formNumber(), 7);
    EXPECT_EQ(decoded.pages[1].setup.formNumber(), 7);
  }
}

}  // namespace
}  // namespace vtx52::e2e
