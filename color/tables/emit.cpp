// Output of the colour table generator: C++ sources for the library and review pictures.
#include "emit.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "plot.h"

namespace vtx52::cc::gen {
namespace {

// Opens every generated file: the header, the index and each data file.
const char kBanner[] =
    "// Colour table data of libvtx52cc, written by color/tables/generate_tables.cpp.\n"
    "// Edit the generator and run it again instead of editing this file.\n";

// Type "LUT" with id 3 becomes "kLUT_3". The type is used verbatim, so it must be valid in an
// identifier, and each type-id pair gives one symbol.
std::string Symbol(const Named& n) {
  return "k" + n.type + "_" + std::to_string(n.id);
}

std::string Lower(std::string s) {
  // The cast to unsigned char keeps negative chars out of tolower's range.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Declares the array with its exact size and writes 24 values per row, each row indented four
// spaces. For example, 50 bytes give rows of 24, 24 and 2.
void EmitArray(std::ostream& os, const Named& n) {
  os << "const std::uint8_t " << Symbol(n) << "[" << n.bytes.size() << "] = {\n";
  for (std::size_t i = 0; i < n.bytes.size(); ++i) {
    os << (i % 24 == 0 ? "    " : " ") << int(n.bytes[i]) << ",";
    if (i % 24 == 23 || i + 1 == n.bytes.size()) os << "\n";
  }
  os << "};\n";
}

// Truncates any existing file. The result is the stream state after flush, so a failed open or
// write gives false.
bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  return static_cast<bool>(f.flush());
}

// Big tables get a file each, small ones share a file per type.
std::string FileOf(const Named& n) {
  // "LUT" with id 3 goes to lut_3.cpp; every "GAMMA" table, whatever its id, goes to gamma.cpp.
  return Lower(n.type) + (n.type == "LUT" ? "_" + std::to_string(n.id) : "") + ".cpp";
}

}  // namespace

// One pass builds the header that declares every array, the index listing entries in the order
// given, and the per-file data text. Because FindResource returns the first match, that order
// decides which of two equal type-id pairs is found. Nothing is written to disk until all the text
// is built.
bool WriteSources(const std::string& dir, const std::vector<Named>& all) {
  std::ostringstream header, index;
  header << kBanner << "#pragma once\n\n#include <cstdint>\n\nnamespace vtx52::cc::data {\n\n";
  index << kBanner << "#include \"generated/table_data.h\"\n#include \"tables.h\"\n\n"
        << "namespace vtx52::cc {\n\n// clang-format off\nconst ResourceEntry kResources[] = {\n";
  // operator[] creates an empty stream on first use, and the map's key order fixes the order in
  // which the files are written.
  std::map<std::string, std::ostringstream> files;
  for (const Named& n : all) {
    header << "extern const std::uint8_t " << Symbol(n) << "[" << n.bytes.size() << "];\n";
    index << "    {\"" << n.type << "\", " << n.id << ", data::" << Symbol(n) << ", "
          << n.bytes.size() << "},\n";
    std::ostringstream& f = files[FileOf(n)];
    // A stream still at position 0 has no table yet, so its preamble is written exactly once.
    if (f.tellp() == 0)
      f << kBanner << "#include \"generated/table_data.h\"\n\nnamespace vtx52::cc::data {\n"
        << "// clang-format off\n";
    EmitArray(f, n);
  }
  header << "\n}  // namespace vtx52::cc::data\n";
  index << "};\n// clang-format on\nconst std::size_t kResourceCount = sizeof kResources / sizeof "
           "kResources[0];\n\n"
        << "}  // namespace vtx52::cc\n";
  // Once a write fails, && skips every later write, and false is returned.
  bool ok = WriteFile(dir + "/table_data.h", header.str()) &&
            WriteFile(dir + "/resource_index.cpp", index.str());
  for (auto& [name, f] : files) {
    f << "// clang-format on\n}  // namespace vtx52::cc::data\n";
    ok = ok && WriteFile(dir + "/" + name, f.str());
  }
  return ok;
}

namespace {

// There are 16 blue slices in a 4 × 4 layout. Each slice is 264 wide (16 cells of 16 px plus 8)
// and 136 tall (16 rows of 8 plus 8), and 17 × 15 maps node 15 to 255.
Canvas LutPicture(const std::vector<std::uint8_t>& lut) {
  // Blue slices in a 4 × 4 layout; in each node cell the left half is the input colour, the
  // right half what the table makes of it.
  Canvas c(4 * 264 + 8, 4 * 136 + 8, {128, 128, 128});
  for (int k = 0; k < 16; ++k) {
    const int ox = 8 + (k % 4) * 264, oy = 8 + (k / 4) * 136;
    for (int j = 0; j < 16; ++j)
      for (int i = 0; i < 16; ++i) {
        const std::size_t at = ((k * 16 + j) * 16 + i) * 3;
        const Colour in = {std::uint8_t(17 * i), std::uint8_t(17 * j), std::uint8_t(17 * k)};
        c.Fill(ox + i * 16, oy + j * 8, 8, 8, in);
        c.Fill(ox + i * 16 + 8, oy + j * 8, 8, 8, {lut[at], lut[at + 1], lut[at + 2]});
      }
  }
  return c;
}

// Reads four 16 × 16 threshold matrices at m × 256.
Canvas DitherPicture(const std::vector<std::uint8_t>& d) {
  // Each matrix enlarged, and below it a ramp from no ink to full ink dithered with it.
  Canvas c(4 * 264 + 8, 8 + 128 + 8 + 64 + 8, {255, 255, 255});
  for (int m = 0; m < 4; ++m) {
    const int ox = 8 + m * 264;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const std::uint8_t v = d[m * 256 + y * 16 + x];
        c.Fill(ox + x * 8, 8 + y * 8, 8, 8, {v, v, v});
      }
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 256; ++x) {
        const int ink = x;
        // Here x is the ink amount, 0 to 255. A dot prints when the ink exceeds the threshold, so
        // ink 0 never prints and ink 255 always does.
        const bool dot = ink == 255 || ink > d[m * 256 + (y % 16) * 16 + (x % 16)];
        c.Set(ox + x, 144 + y, dot ? Colour{0, 0, 0} : Colour{255, 255, 255});
      }
  }
  return c;
}

Canvas CurvePicture(const Named& n) {
  static const std::vector<Colour> kInks = {{0, 160, 220}, {220, 0, 140},   {200, 170, 0},
                                            {0, 0, 0},     {150, 150, 150}, {90, 90, 90}};
  // The bytes are split into 256-byte tables; any trailing bytes short of a full table are
  // dropped.
  std::vector<std::array<std::uint8_t, 256>> tables(n.bytes.size() / 256);
  std::vector<const std::array<std::uint8_t, 256>*> ptrs;
  for (std::size_t t = 0; t < tables.size(); ++t) {
    std::copy_n(n.bytes.begin() + t * 256, 256, tables[t].begin());
    ptrs.push_back(&tables[t]);
  }
  // Gamma tables are drawn in black; tone sets drop the two unused tables.
  if (n.type == "TRC") ptrs.resize(4);
  // Table t takes colour t: cyan, magenta, yellow, black, then two greys.
  std::vector<Colour> colours(kInks.begin(), kInks.begin() + ptrs.size());
  if (n.type == "GAMMA") colours.assign(ptrs.size(), {0, 0, 0});
  return PlotCurves(ptrs, colours);
}

}  // namespace

// The picture kind is chosen by type, and any type other than LUT or DITHER is drawn as curves.
// Files are named like lut_3.png, and after the first failed write no more are written.
bool WritePictures(const std::string& dir, const std::vector<Named>& all) {
  bool ok = true;
  for (const Named& n : all) {
    const Canvas c = n.type == "LUT"      ? LutPicture(n.bytes)
                     : n.type == "DITHER" ? DitherPicture(n.bytes)
                                          : CurvePicture(n);
    ok = ok && c.WritePng(dir + "/" + Lower(n.type) + "_" + std::to_string(n.id) + ".png");
  }
  return ok;
}

}  // namespace vtx52::cc::gen
