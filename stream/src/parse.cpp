// Parameters of each command letter, decoded from its data bytes.
#include "parse.h"

#include <algorithm>
#include <cstdio>

namespace vtx52::stream {
namespace {

using Problems = std::vector<Fault>;

// Puts the letter in single quotes for messages: 'n' becomes "'n'".
std::string Quote(char letter) {
  return std::string("'") + letter + "'";
}

// Data of the commands with a 16-bit length: bytes 4 onwards.
void TakeData(Command& c, Bytes bytes) {
  // The command must hold at least 4 bytes; the data is copied, so later steps index c.data rather
  // than the stream.
  c.data.assign(bytes.begin() + 4, bytes.end());
}

// Only records a mismatch; callers go on decoding whatever data is there.
void ExpectLength(const Command& c, std::size_t want, Problems& problems) {
  if (c.data.size() != want) {
    problems.push_back({c.offset, Quote(c.letter) + " command has " +
                                      std::to_string(c.data.size()) + " data bytes, expected " +
                                      std::to_string(want)});
  }
}

// n, e, E: a big-endian count and two zero bytes.
void ParseCount(Command& c, Bytes bytes, Problems& problems) {
  TakeData(c, bytes);
  ExpectLength(c, 4, problems);
  // The count is read only when two bytes exist, so short data leaves it at its default; data 00
  // 05 00 00 gives 5.
  if (c.data.size() >= 2) c.count = LoadBe16(c.data.data());
  // Offset 6 because data starts at command byte 4, so data[2] sits at byte 6.
  if (c.data.size() >= 4 && (c.data[2] != 0 || c.data[3] != 0))
    problems.push_back(
        {c.offset + 6, Quote(c.letter) + " command: bytes after the count are not 0"});
}

void ParsePageSetup(Command& c, Bytes bytes, Problems& problems) {
  TakeData(c, bytes);
  ExpectLength(c, kPageSetupSize, problems);
  // The page setup is built from the data even when the length check above has failed.
  c.page_setup = PageSetup(c.data);
}

void ParseCompression(Command& c, Bytes bytes, Problems& problems) {
  TakeData(c, bytes);
  if (c.data.empty()) {
    problems.push_back({c.offset, "'b' command has no data byte"});
    return;
  }
  // Any nonzero first byte turns compression on; later bytes stay in data but are not read.
  c.compression = c.data[0] != 0;
}

// z: template data, then 12 digits of date and time and 10 zero bytes.
void ParseTimestamp(Command& c, Bytes bytes, Problems& problems) {
  TakeData(c, bytes);
  // 22 is the 12 digits plus 10 zeros; template data before them is kept but not checked.
  if (c.data.size() < 22) {
    problems.push_back({c.offset, "'z' command too short for its date and time"});
    return;
  }
  // Counted from the end: with 30 data bytes the digits are data[8..19] and the zeros
  // data[20..29].
  const auto digits = c.data.end() - 22;
  // Stored before the check, so even a malformed date and time reaches the command.
  c.timestamp = std::string(digits, digits + 12);
  const bool all_digits =
      std::all_of(digits, digits + 12, [](auto b) { return b >= '0' && b <= '9'; });
  const bool zeros = std::all_of(digits + 12, c.data.end(), [](auto b) { return b == 0; });
  if (!all_digits || !zeros)
    problems.push_back({c.offset, "'z' command: date and time are not 12 digits and 10 zeros"});
}

void ParseRasterHeader(Command& c, Bytes bytes, Problems& problems) {
  TakeData(c, bytes);
  // 12 is the 8-byte plane text plus the 4-byte count that ends the data.
  if (c.data.size() < 12) {
    problems.push_back({c.offset, "'u' command has " + std::to_string(c.data.size()) +
                                      " data bytes, needs the 8-byte plane text and a count"});
    return;
  }
  RasterHeader h;
  // The text stops at the first zero within the first 8 bytes, or takes all 8 when none is zero.
  const auto text_end = std::find(c.data.begin(), c.data.begin() + 8, 0);
  h.plane_text.assign(c.data.begin(), text_end);
  h.ink_planes = InkPlanesOf(h.plane_text);
  // data[8] is a flag byte only with at least 13 bytes; with exactly 12 it is the first byte of
  // the count.
  h.mask_plane = c.data.size() >= 13 && c.data[8] == 1;
  // The count is the last four bytes, big-endian: with 13 data bytes it is data[9..12].
  h.byte_count = LoadBe32(c.data.data() + c.data.size() - 4);
  // Offset 4 is the first data byte, where the plane text begins; the header is still stored
  // below.
  if (h.ink_planes == 0)
    problems.push_back({c.offset + 4, "'u' command: unknown plane order \"" + h.plane_text + "\""});
  c.header = h;
}

void ParseRaster(Command& c, Bytes bytes, Problems& problems) {
  RasterData r;
  // Only the payload size is kept; no raster bytes are copied here.
  r.encoded_size = static_cast<std::uint32_t>(RasterPayload(bytes).size());
  // An F command has an 8-byte header (see RasterPayload), whose bytes 6 and 7 must be zero.
  if (c.letter == 'F' && (bytes[6] != 0 || bytes[7] != 0))
    problems.push_back({c.offset + 6, "'F' command: bytes 6-7 are not 0"});
  c.raster = r;
}

void ParsePageEnd(Command& c, Bytes bytes, Problems& problems) {
  TakeData(c, bytes);
  if (c.data.size() < 4) {
    problems.push_back({c.offset, "'s' command has " + std::to_string(c.data.size()) +
                                      " data bytes, needs value, type and flags"});
    return;
  }
  // data[0..1] is the big-endian value, data[2] the type checked below, data[3] the flags; bytes
  // after the fourth are ignored.
  c.end = PageEnd{c.data[2], LoadBe16(c.data.data()), c.data[3]};
  if (c.end->type != 1 && c.end->type != 2)
    problems.push_back({c.offset + 6, "'s' command: type " + std::to_string(c.end->type) +
                                          " is neither 1 (page end) nor 2 (job end)"});
}

// A sub-command with n, 6 n values and two zero bytes is the dot-count table.
std::optional<PeakTable> AsPeakTable(const SubCommand& sub) {
  // Shorter data cannot hold the count and the two closing zeros.
  if (sub.data.size() < 4) return std::nullopt;
  const std::size_t n = LoadBe16(sub.data.data());
  // 6 n values of 4 bytes, plus 2 for n and 2 zeros: n = 2 needs 52 bytes, values at 2, 6, ... 46,
  // zeros at 50 and 51. With n = 0, four bytes ending in zeros give an empty table.
  if (sub.data.size() != 24 * n + 4 || sub.data[sub.data.size() - 1] != 0 ||
      sub.data[sub.data.size() - 2] != 0)
    return std::nullopt;
  PeakTable t;
  t.blocks = static_cast<std::uint16_t>(n);
  for (std::size_t i = 0; i < 6 * n; ++i) t.values.push_back(LoadBe32(sub.data.data() + 2 + 4 * i));
  return t;
}

void ParseSetting(Command& c, Bytes bytes, Problems& problems) {
  Setting s;
  // The sub-command count is little-endian at bytes 2-3, while the sub-commands' own fields are
  // big-endian.
  s.count = LoadLe16(bytes.data() + 2);
  std::size_t pos = 4;  // framing has checked every sub-command against the command's size
  for (std::size_t i = 0; i < s.count; ++i) {
    SubCommand sub;
    sub.offset = c.offset + pos;
    // Each sub-command is a 16-bit code, a 16-bit length and that many data bytes; pos then moves
    // past all 4 + len.
    sub.code = LoadBe16(bytes.data() + pos);
    const std::size_t len = LoadBe16(bytes.data() + pos + 2);
    sub.data.assign(bytes.begin() + pos + 4, bytes.begin() + pos + 4 + len);
    // ESC at a sub-command's start is reported, yet that sub-command is still decoded and kept.
    if (bytes[pos] == kEsc) {
      problems.push_back({sub.offset, "'m' command declares " + std::to_string(s.count) +
                                          " sub-commands, but sub-command " +
                                          std::to_string(i + 1) + " starts with ESC"});
    }
    // Only the first sub-command shaped like a peak table fills s.peaks; every sub-command, that
    // one too, stays in subs.
    if (auto peaks = AsPeakTable(sub); peaks && !s.peaks) s.peaks = std::move(peaks);
    s.subs.push_back(std::move(sub));
    pos += 4 + len;
  }
  // A zero count skips the loop; the empty setting is still stored, with a problem.
  if (s.count == 0) problems.push_back({c.offset, "'m' command with no sub-commands"});
  c.setting = std::move(s);
}

void ParsePlain(Command& c, Bytes bytes, Problems&) {
  TakeData(c, bytes);
}

struct LetterParser {
  char letter;
  void (*parse)(Command&, Bytes, Problems&);
};

// Searched in order by exact letter, so case matters: e and E are both counts, f and F both
// rasters.
constexpr LetterParser kParsers[] = {
    {'K', ParsePlain},        {'c', ParsePlain},  {'b', ParseCompression}, {'z', ParseTimestamp},
    {'p', ParsePageSetup},    {'n', ParseCount},  {'e', ParseCount},       {'E', ParseCount},
    {'u', ParseRasterHeader}, {'f', ParseRaster}, {'F', ParseRaster},      {'s', ParsePageEnd},
    {'m', ParseSetting},
};

}  // namespace

// Matching is exact and case-sensitive: "cmyk" gives 0.
int InkPlanesOf(const std::string& plane_text) {
  if (plane_text == "K") return 1;
  if (plane_text == "CMYK") return 4;
  if (plane_text == "CMYKcm") return 6;
  return 0;
}

Bytes RasterPayload(Bytes bytes) {
  // Chosen by byte 1: F skips an 8-byte header, any other letter 4; bytes must hold at least that
  // header.
  return bytes.subspan(bytes[1] == 'F' ? 8 : 4);
}

Command ParseCommand(Bytes bytes, std::size_t offset, Problems& problems) {
  Command c;
  c.offset = offset;
  c.size = bytes.size();
  c.letter = static_cast<char>(bytes[1]);
  for (const auto& p : kParsers) {
    if (p.letter == c.letter) {
      // The first matching entry wins and its parser fills c.
      p.parse(c, bytes, problems);
      return c;
    }
  }
  char text[64];
  // Printed in hex since the byte may not be printable; offset + 1 points at the letter byte
  // itself.
  std::snprintf(text, sizeof text, "unknown command letter 0x%02X", bytes[1]);
  problems.push_back({offset + 1, text});
  // An unknown command still keeps its data bytes in the returned command.
  TakeData(c, bytes);
  return c;
}

}  // namespace vtx52::stream
