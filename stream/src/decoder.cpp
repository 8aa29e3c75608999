// The page state of the decoder: raster geometry from headers, blocks placed band by band,
// pages closed by their page end.
#include <algorithm>
#include <bit>

#include "parse.h"
#include "vtx52/packbits.h"

namespace vtx52::stream {
namespace {

// A PackBits pair of bytes can stand for 128: no block decodes to more than this.
constexpr std::uint64_t kMaxExpansion = 64;
constexpr std::uint64_t kMaxLines = 0xFFFFFFFFu;
// Lines a page may run past its paper in any case: more than the tallest band of the transform.
constexpr std::uint64_t kBandAllowance = 256;

std::string PageName(const DecodedPage& page) {
  return "page " + std::to_string(page.number);
}

// A page reaches past its paper's length by at most the last band's rounding and the feeds of
// the bottom margin: a quarter of the length is room enough for both, even on short labels.
std::uint64_t WithAllowance(std::uint64_t length) {
  return length + length / 4 + kBandAllowance;
}

// How many lines a page may have: its paper's length and the printer's longest paper, each with
// the allowance above; no bound when neither is known.
std::uint64_t PageLineLimit(const PageSetup& setup, const PaperLimits& paper) {
  std::uint64_t limit = kMaxLines;
  if (setup.length() != 0) limit = WithAllowance(setup.length());
  if (paper.max_length_dots != 0) limit = std::min(limit, WithAllowance(paper.max_length_dots));
  return limit;
}

std::uint32_t RoundUpTo64(std::uint32_t dots) {
  return (dots + 63) / 64 * 64;
}

}  // namespace

class Decoder::State {
 public:
  State(Listener& listener, DecodeOptions options) : listener_(listener), options_(options) {}

  std::optional<Fault> Feed(Bytes bytes, std::size_t offset);
  std::optional<Fault> Finish(std::size_t offset);

 private:
  // Reports an irregularity: a fault in strict mode (returned), else a warning.
  bool Problem(std::size_t offset, std::string reason) {
    Fault f{offset, std::move(reason)};
    if (options_.strict) {
      fault_ = std::move(f);
      return true;
    }
    listener_.OnWarning(f);
    return false;
  }
  bool NeedPage(const Command& c);
  bool NeedBandBoundary(const Command& c, const char* what);
  bool Advance(const Command& c, std::uint64_t blocks);
  bool Feed(const Command& c, std::uint64_t lines);
  bool MoveDown(const Command& c, std::uint64_t lines);
  bool OnPageSetup(const Command& c);
  bool CheckWidth(const Command& c);
  bool KeepBlock(const Command& c, std::vector<std::uint8_t>&& bits);
  bool OnHeader(const Command& c);
  bool OnRaster(Command& c, Bytes payload);
  bool OnEnd(const Command& c);
  std::optional<std::vector<std::uint8_t>> DecodeBlock(const Command& c, Bytes payload);
  void ClosePage();
  void PassClosedPages() {
    for (auto& p : closed_) listener_.OnPage(std::move(p));
    closed_.clear();
  }

  Listener& listener_;
  DecodeOptions options_;
  std::optional<Fault> fault_;
  bool compression_ = true;
  std::size_t pages_ = 0;
  std::size_t raster_kept_ = 0;
  bool raster_limit_reported_ = false;
  // The open page and its geometry.
  std::optional<DecodedPage> page_;
  std::vector<DecodedPage> closed_;  // pages ended by the command in hand, passed on after it
  std::optional<RasterHeader> header_;
  std::uint32_t block_lines_ = 0;
  int plane_ = 0;                         // next plane of the current band
  bool fed_mid_band_ = false;             // a feed came while planes of the current band were due
  std::uint64_t line_ = 0;                // first line of the current band
  std::uint64_t line_limit_ = kMaxLines;  // lines the open page may have
  bool past_paper_reported_ = false;
  std::size_t page_raster_kept_ = 0;
  bool page_raster_limit_reported_ = false;
};

bool Decoder::State::NeedPage(const Command& c) {
  if (page_) return true;
  Problem(c.offset, std::string("'") + c.letter + "' command outside a page (no page setup)");
  return false;
}

bool Decoder::State::NeedBandBoundary(const Command& c, const char* what) {
  if (plane_ == 0) return true;
  return !Problem(c.offset, std::string(what) + " in the middle of a band: plane " +
                                std::to_string(plane_ + 1) + " of " +
                                std::to_string(header_->planes()) + " is due");
}

// Moves on by `blocks` plane blocks of the current geometry.
bool Decoder::State::Advance(const Command& c, std::uint64_t blocks) {
  const int planes = header_->planes();
  const std::uint64_t total = static_cast<std::uint64_t>(plane_) + blocks;
  plane_ = static_cast<int>(total % planes);
  if (total >= static_cast<std::uint64_t>(planes)) fed_mid_band_ = false;
  return MoveDown(c, (total / planes) * block_lines_);
}

// A feed normally comes between bands. One may also come while the rest of a band is still
// counted as blank blocks: a transform flushes that count only with the next block it sends.
// Blank planes print nothing, so the band ends where the feed leaves the paper; raster data for
// the rest of such a band would land below its band, and is a fault.
bool Decoder::State::Feed(const Command& c, std::uint64_t lines) {
  if (plane_ != 0) fed_mid_band_ = true;
  return MoveDown(c, lines);
}

bool Decoder::State::MoveDown(const Command& c, std::uint64_t lines) {
  line_ += lines;
  if (line_ > line_limit_ && !past_paper_reported_) {
    past_paper_reported_ = true;
    if (Problem(c.offset, PageName(*page_) + " runs past its paper: line " + std::to_string(line_) +
                              " of at most " + std::to_string(line_limit_)))
      return true;
  }
  if (line_ <= kMaxLines) return false;
  fault_ = Fault{c.offset, PageName(*page_) + " is longer than 2^32 lines"};
  return true;
}

// A line may be as wide as the printable width rounded up to whole 64-dot groups (the line
// length a page setup is made with), and no wider than the printer's widest paper.
bool Decoder::State::CheckWidth(const Command& c) {
  const PageSetup& setup = *c.page_setup;
  const std::uint32_t width = std::uint32_t{setup.lineBytes()} * 8;
  const std::uint32_t printable = RoundUpTo64(setup.printableWidth());
  const std::uint32_t widest = RoundUpTo64(options_.paper.max_width_dots);
  const std::string what = PageName(*page_) + " has lines of " + std::to_string(width) + " dots";
  if (setup.printableWidth() != 0 && width > printable)
    return Problem(c.offset + 22, what + ", wider than its printable width of " +
                                      std::to_string(setup.printableWidth()) + " dots");
  if (widest != 0 && width > widest)
    return Problem(c.offset + 22, what + ", wider than the printer's widest paper (" +
                                      std::to_string(widest) + " dots)");
  return false;
}

bool Decoder::State::OnPageSetup(const Command& c) {
  if (page_) {
    if (Problem(c.offset, PageName(*page_) + " has no page end before this page setup"))
      return true;
    ClosePage();
  }
  page_.emplace();
  page_->number = ++pages_;
  page_->offset = c.offset;
  page_->setup = *c.page_setup;
  page_->line_bytes = c.page_setup->lineBytes();
  header_.reset();
  plane_ = 0;
  fed_mid_band_ = false;
  line_ = 0;
  line_limit_ = PageLineLimit(*c.page_setup, options_.paper);
  past_paper_reported_ = false;
  page_raster_kept_ = 0;
  page_raster_limit_reported_ = false;
  if (page_->line_bytes == 0) return Problem(c.offset + 22, "page setup line length is 0");
  return CheckWidth(c);
}

bool Decoder::State::OnHeader(const Command& c) {
  if (!NeedPage(c)) return options_.strict;
  if (!c.header || c.header->ink_planes == 0) return false;  // reported by the parser
  if (!NeedBandBoundary(c, "raster block header")) return true;
  const RasterHeader& h = *c.header;
  if (page_->plane_text.empty()) {
    page_->plane_text = h.plane_text;
    page_->ink_planes = h.ink_planes;
    page_->mask_plane = h.mask_plane;
  } else if (page_->plane_text != h.plane_text || page_->mask_plane != h.mask_plane) {
    if (Problem(c.offset, "plane order changes within " + PageName(*page_))) return true;
  }
  const std::uint32_t lb = page_->line_bytes;
  if (lb == 0 || h.byte_count % lb != 0) {
    if (Problem(c.offset, "raster block of " + std::to_string(h.byte_count) +
                              " bytes is not a whole number of " + std::to_string(lb) +
                              "-byte lines"))
      return true;
  }
  // Checked before any block is decoded, so that no block is ever taller than its page.
  const std::uint64_t lines = lb ? h.byte_count / lb : 0;
  if (lines > line_limit_) {
    if (Problem(c.offset, "raster block of " + std::to_string(h.byte_count) + " bytes (" +
                              std::to_string(lines) + " lines) is larger than " + PageName(*page_) +
                              " may be"))
      return true;
  }
  header_ = h;
  block_lines_ = lb ? h.byte_count / lb : 0;
  plane_ = 0;
  fed_mid_band_ = false;
  return false;
}

// Decodes a raster block to exactly the header's byte count; nullopt after a problem.
std::optional<std::vector<std::uint8_t>> Decoder::State::DecodeBlock(const Command& c,
                                                                     Bytes payload) {
  const std::uint32_t want = header_->byte_count;
  const std::size_t data_at = c.offset + (c.size - payload.size());
  if (!compression_) {
    if (payload.size() < want || payload.size() > std::size_t{want} + 3) {
      Problem(c.offset, "raw raster block of " + std::to_string(payload.size()) +
                            " bytes, header announces " + std::to_string(want));
      return std::nullopt;
    }
    return std::vector<std::uint8_t>(payload.begin(), payload.begin() + want);
  }
  if (want > kMaxExpansion * payload.size()) {
    const auto size = PackBitsDecodedSize(payload);
    Problem(c.offset, "raster data decodes to " + (size ? std::to_string(*size) : "a cut run") +
                          ", header announces " + std::to_string(want) + " bytes");
    return std::nullopt;
  }
  if (want > options_.max_page_raster_bytes) {
    Problem(c.offset, "raster block of " + std::to_string(want) + " bytes is larger than " +
                          PageName(*page_) + " may be; it is not decoded");
    return std::nullopt;
  }
  std::vector<std::uint8_t> bits(want);
  const auto r = PackBitsDecode(payload, bits);
  if (r.status == PackBitsStatus::kTruncated) {
    Problem(data_at + r.consumed, "raster data ends inside a PackBits run");
  } else if (r.status == PackBitsStatus::kOverflow) {
    Problem(data_at + r.consumed, "raster data decodes to more than the " + std::to_string(want) +
                                      " bytes its header announces");
  } else if (r.produced != want) {
    Problem(c.offset, "raster data decodes to " + std::to_string(r.produced) +
                          " bytes, header announces " + std::to_string(want));
  } else {
    return bits;
  }
  return std::nullopt;
}

bool Decoder::State::OnRaster(Command& c, Bytes payload) {
  if (!NeedPage(c)) return options_.strict;
  if (!header_) return Problem(c.offset, "raster data without a raster block header");
  if (fed_mid_band_ && Problem(c.offset, "raster data for plane " + std::to_string(plane_ + 1) +
                                             " of a band that a feed interrupted"))
    return true;
  c.raster->compressed = compression_;
  c.raster->plane = plane_;
  c.raster->plane_name = plane_ < header_->ink_planes ? header_->plane_text[plane_] : 'X';
  c.raster->line = static_cast<std::uint32_t>(line_);
  c.raster->lines = block_lines_;
  auto bits = DecodeBlock(c, payload);
  if (fault_) return true;
  if (bits) {
    c.raster->decoded_size = static_cast<std::uint32_t>(bits->size());
    std::uint64_t dots = 0;
    for (const auto b : *bits) dots += std::popcount(b);
    page_->dots[plane_] += dots;
    if (options_.keep_raster && dots != 0 && block_lines_ != 0 && KeepBlock(c, std::move(*bits)))
      return true;
  }
  return Advance(c, 1);
}

// Keeps a decoded block with its page while the job's and the page's raster limits allow;
// true when reaching a limit stops decoding.
bool Decoder::State::KeepBlock(const Command& c, std::vector<std::uint8_t>&& bits) {
  if (raster_kept_ + bits.size() > options_.max_raster_bytes && !raster_limit_reported_) {
    raster_limit_reported_ = true;
    if (Problem(c.offset, "raster memory limit reached; later blocks are counted, not kept"))
      return true;
  }
  if (page_raster_kept_ + bits.size() > options_.max_page_raster_bytes &&
      !page_raster_limit_reported_) {
    page_raster_limit_reported_ = true;
    if (Problem(c.offset, PageName(*page_) + " reached the raster limit of a page; its later "
                                             "blocks are counted, not kept"))
      return true;
  }
  if (raster_limit_reported_ || page_raster_limit_reported_) return false;
  raster_kept_ += bits.size();
  page_raster_kept_ += bits.size();
  page_->blocks.push_back({plane_, c.raster->line, block_lines_, std::move(bits)});
  page_->max_block_lines = std::max(page_->max_block_lines, block_lines_);
  return false;
}

bool Decoder::State::OnEnd(const Command& c) {
  if (c.end->type == 1) {
    if (!NeedPage(c)) return options_.strict;
    if (!NeedBandBoundary(c, "page end")) return true;
    page_->end = c.end;
    ClosePage();
  } else if (c.end->type == 2 && page_) {
    if (Problem(c.offset, "job ends inside " + PageName(*page_))) return true;
    ClosePage();
  }
  return false;
}

void Decoder::State::ClosePage() {
  // A page that ran past its paper (a warning outside the strict check) is drawn to its bound.
  page_->height = static_cast<std::uint32_t>(std::min(line_, line_limit_));
  closed_.push_back(std::move(*page_));
  page_.reset();
  header_.reset();
  plane_ = 0;
  fed_mid_band_ = false;
  line_ = 0;
}

std::optional<Fault> Decoder::State::Feed(Bytes bytes, std::size_t offset) {
  if (fault_) return fault_;
  const Frame frame = FrameCommand(bytes);
  if (frame.status != FrameStatus::kComplete || frame.size != bytes.size()) {
    fault_ = Fault{offset + frame.at,
                   frame.reason.empty() ? "bytes after the end of the command" : frame.reason};
    return fault_;
  }
  std::vector<Fault> problems;
  Command c = ParseCommand(bytes, offset, problems);
  for (auto& p : problems)
    if (Problem(p.offset, std::move(p.reason))) return fault_;
  switch (c.letter) {
    case 'p':
      OnPageSetup(c);
      break;
    case 'n':
      if (NeedPage(c) && c.count) page_->copies = *c.count;
      break;
    case 'b':
      if (c.compression) compression_ = *c.compression;
      break;
    case 'u':
      OnHeader(c);
      break;
    case 'e':
      if (NeedPage(c) && c.count) Feed(c, *c.count);
      break;
    case 'E':
      if (NeedPage(c) && c.count) {
        if (!header_) {
          Problem(c.offset, "blank blocks without a raster block header");
        } else {
          Advance(c, *c.count);
        }
      }
      break;
    case 'f':
    case 'F':
      if (c.raster) OnRaster(c, RasterPayload(bytes));
      break;
    case 's':
      if (c.end) OnEnd(c);
      break;
    case 'm':
      if (page_ && c.setting && c.setting->peaks) page_->peaks = c.setting->peaks;
      break;
  }
  if (fault_) return fault_;
  listener_.OnCommand(c);
  PassClosedPages();
  return std::nullopt;
}

std::optional<Fault> Decoder::State::Finish(std::size_t offset) {
  if (fault_) return fault_;
  if (page_) {
    if (Problem(offset, "stream ends inside " + PageName(*page_) + " (no page end)")) return fault_;
    ClosePage();
  }
  PassClosedPages();
  return std::nullopt;
}

Decoder::Decoder(Listener& listener, DecodeOptions options)
    : state_(std::make_unique<State>(listener, options)) {}
Decoder::~Decoder() = default;

std::optional<Fault> Decoder::Feed(Bytes command, std::size_t offset) {
  return state_->Feed(command, offset);
}
std::optional<Fault> Decoder::Finish(std::size_t offset) {
  return state_->Finish(offset);
}

std::optional<Fault> Decode(Bytes stream, Listener& listener, const DecodeOptions& options) {
  Decoder decoder(listener, options);
  std::size_t pos = 0;
  while (pos < stream.size()) {
    const Frame frame = FrameCommand(stream.subspan(pos));
    if (frame.status != FrameStatus::kComplete) {
      const std::string cut = frame.status == FrameStatus::kNeedMore ? "stream ends early: " : "";
      return Fault{pos + frame.at, cut + frame.reason};
    }
    if (auto f = decoder.Feed(stream.subspan(pos, frame.size), pos)) return f;
    pos += frame.size;
  }
  return decoder.Finish(pos);
}

DecodeResult DecodeAll(Bytes stream, const DecodeOptions& options) {
  struct Collect : Listener {
    DecodeResult* r;
    void OnCommand(const Command& c) override { r->commands.push_back(c); }
    void OnPage(DecodedPage&& p) override { r->pages.push_back(std::move(p)); }
    void OnWarning(const Fault& f) override { r->warnings.push_back(f); }
  } collect;
  DecodeResult result;
  collect.r = &result;
  result.fault = Decode(stream, collect, options);
  return result;
}

}  // namespace vtx52::stream
