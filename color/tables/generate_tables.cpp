// Generates the colour tables of libvtx52cc as C++ sources, and a review picture of each table.
//
// Usage: vtx52_cc_tablegen REPO_ROOT — writes color/src/generated/*.cpp and docs/color/*.png.
// The numbers below characterise the inks on the label media; change them here and run again.
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "curves.h"
#include "emit.h"
#include "plot.h"

namespace vtx52::cc::gen {
namespace {

// Matching tables per media type: corners and the neutral that node (8, 8, 8) takes.
const std::map<int, LutModel> kLutModels = {
    {102,
     {{255, 0, 36},
      {102, 255, 36},
      {62, 0, 255},
      {0, 238, 255},
      {250, 0, 242},
      {255, 250, 0},
      {182, 186, 189}}},
    {104,
     {{255, 0, 0},
      {80, 255, 80},
      {50, 150, 255},
      {0, 245, 255},
      {255, 0, 250},
      {255, 255, 0},
      {176, 178, 181}}},
    {106,
     {{255, 0, 30},
      {95, 255, 40},
      {60, 20, 255},
      {0, 240, 255},
      {250, 0, 240},
      {255, 250, 0},
      {184, 187, 190}}},
    {108,
     {{255, 0, 20},
      {90, 255, 60},
      {55, 80, 255},
      {0, 242, 255},
      {252, 0, 245},
      {255, 252, 0},
      {180, 183, 186}}},
};

// Tone curves: cyan, magenta, yellow, black (tables 4 and 5 are unused and kept identical).
struct ToneModel {
  // BuildAll turns each knot list into one 256-byte table with MonotoneCurve and appends them in
  // the declared order, so the field order is the byte order of the TRC record.
  Knots cyan, magenta, yellow, black;
};
// Keyed by TRC id; each entry becomes a 1536-byte record: these four curves, then two identity
// tables. Every knot list here maps 0 to 0 and 255 to 255.
const std::map<int, ToneModel> kToneModels = {
    {120,
     {{{0, 0}, {64, 45}, {128, 89}, {192, 148}, {255, 255}},
      {{0, 0}, {64, 46}, {128, 92}, {192, 151}, {255, 255}},
      {{0, 0}, {64, 48}, {128, 96}, {192, 156}, {255, 255}},
      {{0, 0}, {64, 41}, {128, 78}, {192, 124}, {255, 255}}}},
    {121,
     {{{0, 0}, {64, 50}, {128, 98}, {192, 158}, {255, 255}},
      {{0, 0}, {64, 51}, {128, 100}, {192, 160}, {255, 255}},
      {{0, 0}, {64, 53}, {128, 104}, {192, 164}, {255, 255}},
      {{0, 0}, {64, 46}, {128, 88}, {192, 136}, {255, 255}}}},
    {122,
     {{{0, 0}, {64, 43}, {128, 86}, {192, 144}, {255, 255}},
      {{0, 0}, {64, 44}, {128, 88}, {192, 147}, {255, 255}},
      {{0, 0}, {64, 46}, {128, 93}, {192, 152}, {255, 255}},
      {{0, 0}, {64, 40}, {128, 76}, {192, 121}, {255, 255}}}},
    {123,
     {{{0, 0}, {64, 47}, {128, 93}, {192, 152}, {255, 255}},
      {{0, 0}, {64, 48}, {128, 95}, {192, 155}, {255, 255}},
      {{0, 0}, {64, 50}, {128, 99}, {192, 159}, {255, 255}},
      {{0, 0}, {64, 43}, {128, 82}, {192, 129}, {255, 255}}}},
};

// Under-colour addition (cyan, magenta, yellow) and black generation, indexed by grey K.
struct UcrModel {
  // Appended in this order as four 256-byte tables, which gives a 1024-byte UCABG record.
  Knots uc, um, uy, bg;
};
// A rise from 0 with the given starting slope (ink per grey step) to `peak` at `peak_at`, flat
// there, then a smooth fall to 0 at `fall_end`; sampled at knots for the monotone curve.
Knots Bump(int peak_at, int peak, double start_slope, int fall_end) {
  // The rise is peak·p(u) with p(u) = a·u + b·u² + c·u³; these b and c give p(1) = 1 and p′(1) =
  // 0, so the rise meets the peak flat, and a makes the slope at 0 equal start_slope. For
  // Bump(164, 99, 0.82, 255): a ≈ 1.358, b ≈ 0.283, c ≈ −0.642.
  const double a = start_slope * peak_at / peak, b = 3 - 2 * a, c = a - 2;
  Knots k;
  for (int n = 0; n <= 8; ++n) {
    const double u = n / 8.0;
    // In that example n = 4 gives u = 0.5 and the knot (82, 66), since p(0.5) ≈ 0.679 + 0.071 −
    // 0.080 ≈ 0.670 and 99·0.670 + 0.5 truncates to 66.
    k.emplace_back(int(peak_at * u + 0.5), int(peak * (a * u + b * u * u + c * u * u * u) + 0.5));
  }
  for (int n = 1; n <= 8; ++n) {
    const double w = n / 8.0;
    // The fall is the smoothstep 1 − 3w² + 2w³, flat at both ends and 0 at fall_end; w = 0.5 in
    // the example gives the knot (210, 50).
    k.emplace_back(int(peak_at + (fall_end - peak_at) * w + 0.5),
                   int(peak * (1 - 3 * w * w + 2 * w * w * w) + 0.5));
  }
  return k;
}
// Keyed by UCABG id; within each entry the three under-colour bumps share peak position, start
// slope and end, and differ only in height.
const std::map<int, UcrModel> kUcrModels = {
    {113,
     {Bump(164, 99, 0.82, 255),
      Bump(164, 88, 0.82, 255),
      Bump(164, 84, 0.82, 255),
      {{128, 0}, {150, 11}, {160, 19}, {192, 65}, {224, 147}, {255, 255}}}},
    {114,
     {Bump(170, 104, 0.8, 255),
      Bump(170, 92, 0.8, 255),
      Bump(170, 88, 0.8, 255),
      {{136, 0}, {160, 12}, {192, 60}, {224, 142}, {255, 255}}}},
    {115,
     {Bump(160, 96, 0.84, 255),
      Bump(160, 86, 0.84, 255),
      Bump(160, 82, 0.84, 255),
      {{120, 0}, {150, 14}, {192, 70}, {224, 152}, {255, 255}}}},
    {116,
     {Bump(164, 100, 0.82, 255),
      Bump(164, 90, 0.82, 255),
      Bump(164, 86, 0.82, 255),
      {{128, 0}, {160, 20}, {192, 66}, {224, 148}, {255, 255}}}},
    {119,  // the alternative set: black starts early, less composite grey
     {Bump(128, 64, 0.9, 240),
      Bump(128, 58, 0.9, 240),
      Bump(128, 56, 0.9, 240),
      {{64, 0}, {96, 18}, {128, 50}, {160, 95}, {192, 150}, {224, 205}, {255, 255}}}},
};

// The 16 × 16 dither matrix of the three colour inks; black uses 255 minus it.
const std::uint8_t kDither[256] = {
    192, 144, 208, 80,  200, 152, 216, 88,  195, 147, 211, 83,  203, 155, 219, 91,  64,  0,   160,
    32,  72,  8,   168, 40,  67,  3,   163, 35,  75,  11,  171, 43,  240, 112, 224, 176, 248, 120,
    232, 184, 243, 115, 227, 179, 251, 123, 235, 187, 128, 48,  96,  16,  136, 56,  104, 24,  131,
    51,  99,  19,  139, 59,  107, 27,  92,  220, 148, 196, 84,  212, 156, 204, 95,  223, 151, 199,
    87,  215, 159, 207, 12,  172, 36,  68,  4,   164, 44,  76,  15,  175, 39,  71,  7,   167, 47,
    79,  188, 236, 116, 244, 180, 228, 124, 252, 191, 239, 119, 247, 183, 231, 127, 255, 60,  108,
    20,  132, 52,  100, 28,  140, 63,  111, 23,  135, 55,  103, 31,  143, 194, 146, 210, 82,  202,
    154, 218, 90,  193, 145, 209, 81,  201, 153, 217, 89,  66,  2,   162, 34,  74,  10,  170, 42,
    65,  1,   161, 33,  73,  9,   169, 41,  242, 114, 226, 178, 250, 122, 234, 186, 241, 113, 225,
    177, 249, 121, 233, 185, 130, 50,  98,  18,  138, 58,  106, 26,  129, 49,  97,  17,  137, 57,
    105, 25,  94,  222, 150, 198, 86,  214, 158, 206, 93,  221, 149, 197, 85,  213, 157, 205, 14,
    174, 38,  70,  6,   166, 46,  78,  13,  173, 37,  69,  5,   165, 45,  77,  190, 238, 118, 246,
    182, 230, 126, 254, 189, 237, 117, 245, 181, 229, 125, 253, 62,  110, 22,  134, 54,  102, 30,
    142, 61,  109, 21,  133, 53,  101, 29,  141};

// Records are built as back-to-back 256-byte tables, so table n of a record starts at byte 256·n.
void Append(std::vector<std::uint8_t>& out, const Table256& t) {
  out.insert(out.end(), t.begin(), t.end());
}

Table256 Identity() {
  Table256 t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(i);
  return t;
}

// Collects the tables in a fixed order: LUT ids ascending (std::map order), GAMMA 127–129, TRC
// 120–123 then 126, UCABG ids ascending, DITHER 130. Both writers receive this same list.
std::vector<Named> BuildAll() {
  std::vector<Named> all;
  for (const auto& [id, m] : kLutModels) all.push_back({"LUT", id, MatchingTable(m)});
  // Gamma g goes to id 127 + g, so 1.4 is GAMMA 127 and 2.2 is GAMMA 129; each record is one
  // 256-byte table.
  const double gammas[3] = {1.4, 1.8, 2.2};
  for (int g = 0; g < 3; ++g) {
    Named n{"GAMMA", 127 + g, {}};
    Append(n.bytes, GammaTable(gammas[g]));
    all.push_back(n);
  }
  for (const auto& [id, m] : kToneModels) {
    Named n{"TRC", id, {}};
    for (const Knots* k : {&m.cyan, &m.magenta, &m.yellow, &m.black})
      Append(n.bytes, MonotoneCurve(*k));
    Append(n.bytes, Identity());
    Append(n.bytes, Identity());
    all.push_back(n);
  }
  // Pushed after the map entries, so TRC 126 comes after 123 in the list. Its six identity tables
  // make a 1536-byte record like the other TRC records.
  Named neutral{"TRC", 126, {}};
  for (int i = 0; i < 6; ++i) Append(neutral.bytes, Identity());
  all.push_back(neutral);
  for (const auto& [id, m] : kUcrModels) {
    Named n{"UCABG", id, {}};
    for (const Knots* k : {&m.uc, &m.um, &m.uy, &m.bg}) Append(n.bytes, MonotoneCurve(*k));
    all.push_back(n);
  }
  Named dither{"DITHER", 130, {}};
  // Four 256-byte planes: planes 0–2 copy the matrix and plane 3 holds 255 minus it, so entry 0 is
  // 192 in the colour planes and 63 in black.
  for (int m = 0; m < 4; ++m)
    for (int i = 0; i < 256; ++i)
      dither.bytes.push_back(static_cast<std::uint8_t>(m == 3 ? 255 - kDither[i] : kDither[i]));
  all.push_back(dither);
  return all;
}

}  // namespace

}  // namespace vtx52::cc::gen

int main(int argc, char** argv) {
  using namespace vtx52::cc::gen;
  // Exactly one argument is required; "--help" as that argument prints the usage and exits 0, and
  // any other argument count exits 2.
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::fprintf(stderr, "usage: %s REPO_ROOT\nRegenerates color/src/generated and docs/color.\n",
                 argv[0]);
    return argc == 2 ? 0 : 2;
  }
  const std::string root = argv[1];
  const std::vector<Named> all = BuildAll();
  // Sources are written before pictures, and the first failing step returns 1, so no pictures are
  // written after a source failure.
  if (!WriteSources(root + "/color/src/generated", all)) return 1;
  if (!WritePictures(root + "/docs/color", all)) return 1;
  return 0;
}
