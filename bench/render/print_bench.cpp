// Printing speed: the sample 4 x 6 inch label (photo, text, swatches, barcode) and a white page,
// through the rendering driver, the command transform and colour correction into a null port.
// Reports pages per second and the process's peak memory.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "vtx52/engine/print_job.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/render/driver.h"
#include "vtx52/render/job_options.h"
#include "vtx52/settings/devmode_ops.h"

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
  fs::path dir;
  std::optional<platform::Spooler> spooler;
  bool ok = false;
};

Setup& World() {
  static Setup setup;
  return setup;
}

double PeakMegabytes() {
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
  const auto applied = render::ApplyJobOptions(dm, *printer, options);
  if (applied.error != render::OptionError::kNone || !settings::ValidateDevmode(dm, *printer)) {
    state.SkipWithError(("the job settings are refused: " + applied.message).c_str());
    return;
  }
  std::string error;
  auto source = engine::OpenPageSource(file, &error);
  engine::PrintOptions o;
  o.devmode = dm.data();
  o.printer = &*printer;
  platform::DocInfo doc{"bench", "RAW", std::vector<std::uint8_t>(dm.begin(), dm.end())};
  if (!source || printer->StartDoc(doc) == 0) {
    state.SkipWithError("the job could not be started");
    return;
  }
  const auto result = engine::PrintDocument(DrvEnableDriver, *source, o);
  if (!result.ok || !printer->EndDoc()) state.SkipWithError(result.error.c_str());
}

void BM_Label(benchmark::State& state) {
  const std::string dpi = std::to_string(state.range(0));
  const fs::path label = fs::path(VTX52_SOURCE_DIR) / "samples" / "label-4x6.pdf";
  for (auto _ : state)
    PrintOnce(state, label, {"resolution=" + dpi, "halftone=diffusion", "color=color"});
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_Label)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WhitePage(benchmark::State& state) {
  for (auto _ : state) PrintOnce(state, World().dir / "white.pdf", {"resolution=1200"});
  state.counters["pages_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_WhitePage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
