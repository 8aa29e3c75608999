// Speed of MCC4Execution on 4800-pixel lines: photographic, flat label and white content, for
// each halftone method at one and four planes, reported as pixels per second.
//
// "photo" is a noisy photograph of 1600 pixels a line placed at three times its size (each
// source pixel covers 3 × 3 printer pixels), as a picture on a label prints at 600 dpi;
// "noisy" is the worst case where no two neighbouring pixels are equal. "flat" is a hard label
// pattern: colour blocks over three fifths of every line and a black stroke every 97 pixels, so
// that nearly every line carries cyan or magenta; "label" is a typical label, 1200 lines of
// mostly white ground with text, a bar code and some colour (see label_line.cpp).
//
//   color_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "label_line.h"
#include "vtx52/mcc4.h"

namespace {

constexpr std::uint32_t kWidth = 4800;
constexpr int kLines = 64;  // distinct lines, cycled

enum Content { kPhoto = 0, kNoisy = 1, kFlat = 2, kWhite = 3, kLabel = 4 };

// A smooth picture with soft edges and sensor-like noise: few neighbours are exactly equal.
std::vector<std::uint8_t> PhotoLine(int y) {
  std::vector<std::uint8_t> line(kWidth * 3);
  std::uint32_t seed = 0x9E3779B9u * (y + 1);
  for (std::uint32_t x = 0; x < kWidth; ++x) {
    const double u = x / double(kWidth), v = y / double(kLines);
    const double base[3] = {128 + 100 * std::sin(6.1 * u + 2.3 * v) * std::cos(1.7 * v),
                            120 + 90 * std::sin(3.3 * u - 4.1 * v + 1),
                            110 + 95 * std::cos(9.7 * u * v + 2.2 * u)};
    for (int c = 0; c < 3; ++c) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>((seed >> 28) % 7) - 3;
      line[3 * x + c] = static_cast<std::uint8_t>(std::clamp(int(base[c]) + noise, 0, 255));
    }
  }
  return line;
}

// The noisy picture at a third of the resolution, enlarged three times in both directions.
std::vector<std::uint8_t> EnlargedPhotoLine(int y) {
  const std::vector<std::uint8_t> small = PhotoLine(y / 3);
  std::vector<std::uint8_t> line(kWidth * 3);
  for (std::uint32_t x = 0; x < kWidth; ++x)
    for (int c = 0; c < 3; ++c) line[3 * x + c] = small[3 * ((x / 3) * 3) + c];
  return line;
}

// A label: white ground, blocks of solid colour, black text strokes.
std::vector<std::uint8_t> FlatLine(int y) {
  static constexpr std::array<std::array<std::uint8_t, 3>, 5> kColours = {
      {{255, 255, 255}, {200, 30, 40}, {20, 90, 170}, {250, 210, 0}, {255, 255, 255}}};
  std::vector<std::uint8_t> line(kWidth * 3);
  for (std::uint32_t x = 0; x < kWidth; ++x) {
    auto px = kColours[(x / 700 + y / 16) % kColours.size()];
    const bool stroke = (x % 97) < 4 && ((x / 97 + y) % 3 != 0);
    if (stroke) px = {0, 0, 0};
    for (int c = 0; c < 3; ++c) line[3 * x + c] = px[c];
  }
  return line;
}

void BM_Execution(benchmark::State& state) {
  const auto method = static_cast<std::uint32_t>(state.range(0));
  const auto planes = static_cast<std::uint32_t>(state.range(1));
  const auto content = static_cast<Content>(state.range(2));
  std::array<std::uint8_t, vtx52::mcc4::kParamsSize> rec{};
  vtx52::mcc4::ParamsView p(rec.data());
  p.set_planeCount(planes), p.set_gammaSelect(2), p.set_halftoneMethod(method);
  p.set_mediaCode(0x01010001), p.set_matchingMode(0), p.set_matchingVariant(1);
  p.set_width(kWidth), p.set_inputFormat(vtx52::mcc4::kInputRgb);
  std::vector<std::vector<std::uint8_t>> lines;
  const int height = content == kLabel ? vtx52::bench::kLabelHeight : kLines;
  for (int y = 0; y < height; ++y)
    lines.push_back(content == kPhoto   ? EnlargedPhotoLine(y)
                    : content == kNoisy ? PhotoLine(y)
                    : content == kLabel ? vtx52::bench::LabelLine(kWidth, y)
                                        : FlatLine(y));
  const std::vector<std::uint8_t> white(kWidth * 3, 255);
  std::vector<std::uint8_t> dst(4 * kWidth);
  Mcc4Context* ctx = MCC4Init(rec.data());
  if (!ctx) {
    state.SkipWithError("MCC4Init failed");
    return;
  }
  std::uint32_t line = 0;
  if (content == kWhite) {  // white lines inside a band that had ink: error rows are not empty
    for (int y = 0; y < kLines; ++y, ++line) {
      p.set_lineNumber(line);
      MCC4Execution(ctx, PhotoLine(y).data(), dst.data());
    }
  }
  for (auto _ : state) {
    p.set_lineNumber(line);
    const std::uint8_t* src = content == kWhite ? white.data() : lines[line % lines.size()].data();
    benchmark::DoNotOptimize(MCC4Execution(ctx, src, dst.data()));
    benchmark::ClobberMemory();
    ++line;
  }
  MCC4Close(ctx);
  state.counters["pixels/s"] =
      benchmark::Counter(double(state.iterations()) * kWidth, benchmark::Counter::kIsRate);
}

const char* const kContentNames[] = {"photo", "noisy", "flat", "white", "label"};

void Register() {
  for (int content = 0; content < 5; ++content)
    for (int method = 1; method <= 3; ++method)
      for (int planes : {1, 4})
        benchmark::RegisterBenchmark(
            ("Execution/" + std::string(kContentNames[content]) + "/method" +
             std::to_string(method) + "/planes" + std::to_string(planes))
                .c_str(),
            BM_Execution)
            ->Args({method, planes, content});
}

const int kRegistered = (Register(), 0);

}  // namespace
