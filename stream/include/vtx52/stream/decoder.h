// Decoding of the BLX-7700C command stream: commands with their parameters, and the printed pages
// rebuilt from the raster blocks as 1-bit ink planes.
//
// Framing. Every command is ESC, a letter and, for most letters, a 16-bit little-endian length
// followed by that many data bytes. Exceptions: `f` is ESC f, a 16-bit little-endian length and
// the data; `F` is ESC F, a 32-bit little-endian length, two zero bytes and the data; `m` is
// ESC m, a 16-bit little-endian sub-command count and the sub-commands, each a 2-byte code, a
// 16-bit big-endian length and the data. Known letters: K b c z p n e E u f F s m.
//
// Raster geometry, as the decoder (and so the virtual printer) reads it:
// - `p` starts a page. Its block's bytes 18-19 (big-endian) give the bytes of one plane line,
//   Bp; the page is Bp x 8 dots wide. Line 0 of the page is where the page setup's top offset
//   puts it; every line count below moves down from there.
// - `u` is a raster block header. Its data is the 8-byte plane order text ("K", "CMYK" or
//   "CMYKcm", zero-padded), optionally further template bytes, and last the 32-bit big-endian
//   byte count of one plane block. A data byte 1 right after the plane text (data length 13)
//   marks the extra mask plane of raster types 2, 4 and 6, sent after the ink planes. The count
//   must be a whole number of plane lines: lines per block = count / Bp. A header sets the
//   block geometry of the blocks that follow, until the next header.
// - A band is one block of each plane, in plane order. Blocks form one sequence across bands:
//   each `f`/`F` block, and each of the blocks an `E` command counts, fills the next plane of
//   the current band; after the last plane the band is complete and the next line is the
//   band's first line + lines per block. So a blank count may run over a band boundary
//   (E 2 = the last plane of one band and the first of the next).
// - `e` feeds lines. A raster block header and a page end may only come at a band boundary (no
//   plane of a band due). A feed may also come while the rest of a band is still held back as
//   a blank count (the transform sends that count with its next block): the blank planes print
//   nothing, so the band simply ends where the feed leaves the paper, and its `E` follows the
//   feed. Raster data (`f`/`F`) for the rest of a band that a feed interrupted is a fault.
// - The data of `f`/`F` is PackBits (0x80 bytes are no-ops, used as padding to a multiple of
//   4) and must decode to exactly the header's byte count. After `b` with data byte 0
//   (compression off) the data is the raw block, possibly padded with up to 3 bytes.
// - `s` with type 1 (data byte 2) ends the page; its height is the line reached then. `s` with
//   type 2 ends the job.
// - In `m`, a sub-command whose data is a 16-bit big-endian n, 6 x n 32-bit big-endian values
//   and two zero bytes (length 24 n + 4) is the dot-count table: 6 rows of n peak values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vtx52/bytes.h"
#include "vtx52/page_setup.h"

namespace vtx52::stream {

inline constexpr std::uint8_t kEsc = 0x1B;
inline constexpr std::size_t kMaxPlanes = 7;  // six inks and the mask

// A fault of the stream: where (byte offset from the start of the stream) and why.
struct Fault {
  std::size_t offset = 0;
  std::string reason;
};

// The 40-byte page setup block of `p`, as sent (fields in vtx52/page_setup.h).
using PageSetup = PageSetupBlock;

// Every field of a page setup block by name, in block order, with its value (for listings).
std::vector<std::pair<const char*, std::uint32_t>> SetupFieldList(const PageSetup& setup);

struct RasterHeader {
  std::string plane_text;        // "K", "CMYK" or "CMYKcm"
  int ink_planes = 0;            // 1, 4 or 6
  bool mask_plane = false;       // one more plane after the inks (types 2, 4, 6)
  std::uint32_t byte_count = 0;  // bytes of one plane block
  int planes() const { return ink_planes + (mask_plane ? 1 : 0); }
  int raster_type() const;  // 1-6, or 0 for an unknown plane text
};

struct RasterData {
  std::uint32_t encoded_size = 0;  // data bytes in the stream
  std::uint32_t decoded_size = 0;  // bytes after PackBits decoding
  bool compressed = true;
  int plane = 0;           // plane of the band this block fills
  char plane_name = 0;     // its letter in the plane order text, 'X' for the mask
  std::uint32_t line = 0;  // first page line of the block
  std::uint32_t lines = 0;
};

struct PageEnd {
  std::uint8_t type = 0;  // 1 page end, 2 job end
  std::uint16_t value = 0;
  std::uint8_t flags = 0;
};

struct SubCommand {
  std::size_t offset = 0;  // of its code, from the start of the stream
  std::uint16_t code = 0;  // big-endian in the stream
  std::vector<std::uint8_t> data;
};

// The dot-count table of sub-commands with n blocks: 6 rows of n values, row by row.
struct PeakTable {
  std::uint16_t blocks = 0;
  std::vector<std::uint32_t> values;
};

struct Setting {
  std::uint16_t count = 0;
  std::vector<SubCommand> subs;
  std::optional<PeakTable> peaks;
};

// One decoded command. `letter` and the optional member for that letter are set.
struct Command {
  std::size_t offset = 0;  // of its ESC
  std::size_t size = 0;    // whole command, raster data included
  char letter = 0;
  std::vector<std::uint8_t> data;        // data after the length field (not for f, F, m)
  std::optional<std::uint16_t> count;    // n: copies; e: lines fed; E: blank blocks
  std::optional<PageSetup> page_setup;   // p
  std::optional<RasterHeader> header;    // u
  std::optional<RasterData> raster;      // f, F
  std::optional<PageEnd> end;            // s
  std::optional<Setting> setting;        // m
  std::optional<std::string> timestamp;  // z: the 12 date and time digits
  std::optional<bool> compression;       // b
};

// One plane block of a page, decoded: `lines` rows of the page's line_bytes bytes, bit 7 first,
// 1 = ink.
struct RasterBlock {
  int plane = 0;
  std::uint32_t line = 0;
  std::uint32_t lines = 0;
  std::vector<std::uint8_t> bits;
};

// A printed page, rebuilt from its commands. Lines without a block (feeds, blank blocks) are
// white; blocks are kept as sent rather than as one bitmap, so a long feed costs nothing.
struct DecodedPage {
  std::size_t number = 0;  // 1-based, in stream order
  std::size_t offset = 0;  // of its page setup command
  PageSetup setup;
  std::uint16_t copies = 1;
  std::uint32_t line_bytes = 0;
  std::uint32_t height = 0;  // lines up to the page end
  std::string plane_text;    // of its first raster block header
  int ink_planes = 0;
  bool mask_plane = false;
  std::vector<RasterBlock> blocks;               // in stream order, so by line per plane
  std::uint32_t max_block_lines = 0;             // of the blocks above
  std::array<std::uint64_t, kMaxPlanes> dots{};  // ink dots per plane
  std::optional<PeakTable> peaks;
  std::optional<PageEnd> end;

  std::uint32_t width() const { return line_bytes * 8; }
  int planes() const { return ink_planes + (mask_plane ? 1 : 0); }
  int raster_type() const;
  // One-letter plane names in plane order ("CMYKcm", and 'X' for the mask).
  char plane_name(int plane) const;
  // Fills `row` (line_bytes bytes) with line `y` of `plane`: zeros where nothing was printed.
  void Row(int plane, std::uint32_t y, MutableBytes row) const;
  // Per dot column, the ink dots of `plane` (width() entries).
  std::vector<std::uint32_t> ColumnCounts(int plane) const;
};

// The largest paper the printer takes, in dots at its finest resolution (the device
// information's maximum extent); 0 where it is not known.
struct PaperLimits {
  std::uint32_t max_width_dots = 0;
  std::uint32_t max_length_dots = 0;
};

struct DecodeOptions {
  // Every irregularity is a fault that stops decoding (the strict check). Otherwise what can be
  // read past is reported as a warning and decoding goes on; only broken framing stops it.
  bool strict = false;
  // Keep decoded pages with their raster. Without, pages carry no blocks (counts stay).
  bool keep_raster = true;
  // Upper bound of the decoded raster kept in memory over the whole stream.
  std::size_t max_raster_bytes = std::size_t{1} << 30;
  // Upper bound of the decoded raster of one page; a block header announcing more is a fault.
  std::size_t max_page_raster_bytes = std::size_t{256} << 20;
  // A page is bounded by the paper its page setup names (its length with an allowance, its
  // printable width) and by these limits: lines past the bound or a wider line are faults.
  PaperLimits paper = {};
};

// Receives what the decoder finds, in stream order.
class Listener {
 public:
  virtual ~Listener() = default;
  virtual void OnCommand(const Command&) {}
  virtual void OnPage(DecodedPage&&) {}
  virtual void OnWarning(const Fault&) {}
};

enum class FrameStatus { kComplete, kNeedMore, kBad };
struct Frame {
  FrameStatus status = FrameStatus::kNeedMore;
  std::size_t size = 0;  // kComplete: bytes of the whole command; kNeedMore: when known, else 0
  std::size_t at = 0;    // kBad, kNeedMore: offset in `head` of the bad or incomplete part
  std::string reason;    // kBad, kNeedMore: what is wrong or missing, in words
};

// The size of the command at the start of `head`, for receivers that get the stream in pieces.
Frame FrameCommand(Bytes head);

// Decodes commands one at a time, keeping the page state between them.
class Decoder {
 public:
  explicit Decoder(Listener& listener, DecodeOptions options = {});
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // `command` is exactly one framed command (FrameCommand), found at `offset` in the stream.
  std::optional<Fault> Feed(Bytes command, std::size_t offset);
  // The end of the stream at `offset`: an unfinished page is a fault.
  std::optional<Fault> Finish(std::size_t offset);

 private:
  class State;
  std::unique_ptr<State> state_;
};

// Decodes a whole stream; the fault that stopped it, or nullopt when it was read to its end.
std::optional<Fault> Decode(Bytes stream, Listener& listener, const DecodeOptions& options = {});

struct DecodeResult {
  std::vector<Command> commands;
  std::vector<DecodedPage> pages;
  std::vector<Fault> warnings;
  std::optional<Fault> fault;
};
DecodeResult DecodeAll(Bytes stream, const DecodeOptions& options = {});

}  // namespace vtx52::stream
