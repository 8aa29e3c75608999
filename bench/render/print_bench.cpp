// Printing speed: the sample 4 x 6 inch label (photo, text, swatches, barcode) and a white page,
// through the rendering driver, the command transform and colour correction into a null port,
// from the PDF and from the same page as a CUPS raster (the driver path alone). Reports pages
// per second and each case's peak memory.
#include <benchmark/benchmark.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vtx52/engine/print_job.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/render/print_document.h"
#include "vtx52/settings/devmode_ops.h"
#include "vtx52/settings/job_options.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace vtx52;

// One printer on a null port in a private state directory, made once for the whole run.
struct Setup {
  Setup() {
    dir = fs::temp_directory_path() / ("vtx52-bench-render-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("VTX52_STATE_DIR", dir.c_str(), 1);
    // The printer is added the way a user adds one, by the command-line tool beside us.
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    const std::string vtx52 = (bin / "vtx52").string();
    const char* argv[] = {vtx52.c_str(), "printer", "add", "Bench", "--port", "null:", nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
      waitpid(pid, &status, 0);
    spooler = platform::Spooler::Open({});
    ok = spooler && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) std::fprintf(stderr, "the bench printer could not be added with %s\n", vtx52.c_str());
    std::ofstream(dir / "white.pdf")
        << "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 288 432] >> endobj\n"
           "trailer << /Root 1 0 R >>\n%%EOF\n";
  }
  ~Setup() { fs::remove_all(dir); }

  // The PDF `pdf` as a CUPS raster at `dpi`, made once: the page drawn by the engine's own PDF
  // renderer in strips and written as 8-bit sRGB.
  fs::path Raster(const fs::path& pdf, int dpi) {
    const fs::path out = dir / (pdf.stem().string() + "-" + std::to_string(dpi) + ".ras");
    if (fs::exists(out)) return out;
    std::string error;
    auto source = engine::OpenPageSource(pdf, &error);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    cups_raster_t* r = fd >= 0 ? cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED) : nullptr;
    bool ok = source && r;
    if (ok) {
      const auto size = source->page_size(0);
      cups_page_header2_t h{};
      h.cupsWidth = static_cast<unsigned>(std::lround(size.width * dpi / 72));
      h.cupsHeight = static_cast<unsigned>(std::lround(size.height * dpi / 72));
      h.HWResolution[0] = h.HWResolution[1] = static_cast<unsigned>(dpi);
      h.PageSize[0] = static_cast<unsigned>(std::lround(size.width));
      h.PageSize[1] = static_cast<unsigned>(std::lround(size.height));
      h.cupsBitsPerColor = 8;
      h.cupsBitsPerPixel = 24;
      h.cupsBytesPerLine = 3 * h.cupsWidth;
      h.cupsColorSpace = CUPS_CSPACE_SRGB;
      h.cupsColorOrder = CUPS_ORDER_CHUNKED;
      ok = cupsRasterWriteHeader2(r, &h);
      std::vector<unsigned char> line(h.cupsBytesPerLine);
      constexpr int kStrip = 256;
      const auto width = static_cast<std::int32_t>(h.cupsWidth);
      const auto height = static_cast<std::int32_t>(h.cupsHeight);
      for (std::int32_t y = 0; ok && y < height; y += kStrip) {
        const engine::RECTL strip{0, y, width, std::min(height, y + kStrip)};
        const auto px = source->RenderRegion(0, dpi, dpi, strip, &error);
        ok = px.has_value();
        for (std::int32_t row = 0; ok && row < px->height; ++row) {
          const std::uint8_t* in = px->data + static_cast<std::ptrdiff_t>(row) * px->stride;
          for (std::int32_t x = 0; x < width; ++x) std::memcpy(&line[3 * x], in + 4 * x, 3);
          ok = cupsRasterWritePixels(r, line.data(), h.cupsBytesPerLine) == h.cupsBytesPerLine;
        }
      }
    }
    if (r) cupsRasterClose(r);
    if (fd >= 0) ::close(fd);
    if (!ok) std::fprintf(stderr, "%s could not be made: %s\n", out.c_str(), error.c_str());
    return ok ? out : fs::path();
  }
  fs::path dir;
  std::optional<platform::Spooler> spooler;
  bool ok = false;
};

Setup& World() {
  static Setup setup;
  return setup;
}

// Peak memory of one case: the kernel's high-water mark is reset before the case runs, so a
// case is not charged for the ones before it (or for making its input).
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
double PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

void PrintOnce(benchmark::State& state, const fs::path& file,
               const std::vector<std::string>& options) {
  auto& w = World();
  auto printer = w.spooler->OpenPrinter("Bench", platform::Access::kUse);
  std::array<std::uint8_t, kDevmodeSize> dm{};
  const bool have_settings = printer && (settings::ReadPrinterDevmode(*printer, dm) ||
                                         settings::MakeDefaultDevmode(dm, &*printer));
  if (!w.ok || !have_settings) {
    state.SkipWithError("the bench printer could not be set up");
    return;
  }
  const auto applied = settings::ApplyJobOptions(dm, *printer, options);
  if (applied.error != settings::JobOptionError::kNone ||
      !settings::ValidateDevmode(dm, *printer)) {
    state.SkipWithError(("the job settings are refused: " + applied.message).c_str());
    return;
  }
  std::string error;
  auto source = engine::OpenPageSource(file, &error);
  if (!source) {
    state.SkipWithError(("the document cannot be opened: " + error).c_str());
    return;
  }
  render::DocumentJob job;
  job.title = "bench";
  job.settings = dm;
  const auto result = render::PrintDocumentJob(*printer, *source, job);
  if (!result.ok()) state.SkipWithError(result.error.c_str());
}

void Report(benchmark::State& state) {
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = PeakMegabytes();
}

std::vector<std::string> LabelOptions(benchmark::State& state) {
  return {"resolution=" + std::to_string(state.range(0)), "halftone=diffusion", "color=color"};
}

const fs::path kLabel = fs::path(VTX52_SOURCE_DIR) / "samples" / "label-4x6.pdf";

void BM_Label(benchmark::State& state) {
  World();
  ResetPeak();
  for (auto _ : state) PrintOnce(state, kLabel, LabelOptions(state));
  Report(state);
}
BENCHMARK(BM_Label)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same label from a CUPS raster of the printing resolution: the driver path without the
// PDF renderer, as a raster filter gets it.
void BM_LabelRaster(benchmark::State& state) {
  const fs::path raster = World().Raster(kLabel, static_cast<int>(state.range(0)));
  if (raster.empty()) {
    state.SkipWithError("the raster could not be made");
    return;
  }
  ResetPeak();
  for (auto _ : state) PrintOnce(state, raster, LabelOptions(state));
  Report(state);
}
BENCHMARK(BM_LabelRaster)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WhitePage(benchmark::State& state) {
  World();
  ResetPeak();
  for (auto _ : state) PrintOnce(state, World().dir / "white.pdf", {"resolution=1200"});
  Report(state);
}
BENCHMARK(BM_WhitePage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WhiteRaster(benchmark::State& state) {
  const fs::path raster = World().Raster(World().dir / "white.pdf", 1200);
  if (raster.empty()) {
    state.SkipWithError("the raster could not be made");
    return;
  }
  ResetPeak();
  for (auto _ : state) PrintOnce(state, raster, {"resolution=1200"});
  Report(state);
}
BENCHMARK(BM_WhiteRaster)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
