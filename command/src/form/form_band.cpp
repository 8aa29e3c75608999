// Finding the form block under a page block by its place on the page, and merging it.
#include "form_band.h"

#include <algorithm>
#include <optional>
#include <string>

#include "band_lines.h"
#include "form_extra.h"
#include "transform_context.h"
#include "vtx52/bytes.h"
#include "vtx52/packbits.h"

namespace vtx52::command {
namespace {

std::uint32_t PlanesOf(const std::array<char, 8>& text) {
  const std::string planes(text.data(), std::find(text.begin(), text.end(), '\0'));
  return planes == "K" ? 1 : planes == "CMYKcm" ? 6 : 4;
}

// The form plane that carries the ink of page plane `plane`.
std::optional<std::uint32_t> FormPlaneFor(MergeMode mode, std::uint32_t plane) {
  constexpr std::uint32_t kBlackOfColour = 3;
  switch (mode) {
    case MergeMode::kSame:
      return plane;
    case MergeMode::kBlackOverCmyk:
    case MergeMode::kBlackOverSix:
      return kBlackOfColour;  // the page's only plane is black
    case MergeMode::kCmykOverBlack:
      if (plane == kBlackOfColour) return 0;
      return std::nullopt;
  }
  return std::nullopt;
}

std::uint64_t TopFeed(const PaperView& paper, const PageGeometry& g) {
  const std::int64_t top = paper.top();
  const std::int64_t r = g.resolution;
  if (top <= 15) return 0;
  const std::int64_t feed = r * ((top * 1000 + 253) / 254) / 1000 - r * 60 / 1000;
  return feed > 0 ? static_cast<std::uint64_t>(feed) : 0;
}

bool IsWhite(const std::uint8_t* p) {
  const std::uint32_t w = LoadLe32(p);
  const std::uint32_t top = w >> 24;
  return (w & 0xFFFFFFu) == 0xFFFFFFu && (top == 0 || top == 0xFF);
}

bool UsesMask(const FormState& f) {
  return f.page != nullptr && f.variant == 2 && f.operation != FormOperation::kRecord;
}

// Operation 2: the form's block of the same ink merged into page plane `plane`, a block of
// `lines` lines of the band starting at page line `bandStart`.
void MergeFormBlock(const FormState& f, PageBuffers& page, std::uint32_t countWidth,
                    std::uint64_t bandStart, std::uint32_t plane, std::span<std::uint8_t> block,
                    std::uint32_t lines) {
  const auto formPlane = FormPlaneFor(f.merge, plane);
  if (!formPlane) return;
  const PageGeometry& g = page.geometry;
  const FormBlock* fb = FindFormBlock(*f.page, *formPlane, bandStart);
  if (fb == nullptr) return;
  if (f.variant == 2) {
    // The form shows only where the page is white.
    std::vector<std::uint8_t> form(block.size());
    const std::size_t n =
        std::min({UnpackFormBlock(f.file, *fb, form), f.mask.size(), block.size()});
    for (std::size_t i = 0; i < n; ++i) block[i] |= static_cast<std::uint8_t>(form[i] & ~f.mask[i]);
    return;
  }
  if (AllZero(block)) {
    AddFormCounts(f.file, *fb, page.CountRow(g.monochrome ? 3 : plane, countWidth));
    return;
  }
  // The form may have been made with other bands: never unpack more than this block holds.
  std::vector<std::uint8_t> form(block.size());
  const std::size_t n = std::min<std::size_t>(UnpackFormBlock(f.file, *fb, form),
                                              std::size_t{g.planeLineBytes} * lines);
  for (std::size_t i = 0; i < n; ++i) block[i] |= form[i];
}

}  // namespace

// The form block of `plane` whose band starts at page line `line`. Blocks are placed the way
// the printer places them: a header sets the band's lines, a feed moves down, and each raster
// or blank block fills the next plane of the band.
const FormBlock* FindFormBlock(const FormPage& page, std::uint32_t plane, std::uint64_t line) {
  const std::uint32_t lineBytes = page.setup.lineBytes();
  if (lineBytes == 0) return nullptr;
  const std::uint32_t planes = PlanesOf(page.planes);
  std::uint64_t at = 0, lines = 0;
  std::uint32_t next = 0;
  const auto advance = [&] {
    if (++next == planes) {
      next = 0;
      at += lines;
    }
  };
  for (const auto& s : page.stretches) {
    if (at > line) break;
    if (s.headerBytes != 0) {
      lines = s.headerBytes / lineBytes;
    } else if (s.fedLines != 0) {
      at += s.fedLines;
      next = 0;
    } else if (s.block) {
      if (at == line && next == plane) return &*s.block;
      advance();
    } else {
      for (std::uint64_t i = 0; i < s.blank && at <= line; ++i) advance();
    }
  }
  return nullptr;
}

std::uint64_t BandStartLine(const PaperView& paper, const PageGeometry& g,
                            std::uint32_t bandNumber) {
  return TopFeed(paper, g) + std::uint64_t{bandNumber - 1} * g.linesPerBand;
}

std::size_t UnpackFormBlock(std::span<const std::uint8_t> file, const FormBlock& fb,
                            std::span<std::uint8_t> out) {
  return PackBitsDecode(file.subspan(fb.data, fb.size), out).produced;
}

void AddFormCounts(std::span<const std::uint8_t> file, const FormBlock& fb,
                   std::span<std::uint32_t> counts) {
  const std::size_t n = std::min<std::size_t>(counts.size(), kFormCountColumns);
  for (std::size_t i = 0; i < n; ++i) counts[i] += LoadLe16(&file[fb.counts + 2 * i]);
}

bool AllZero(std::span<const std::uint8_t> block) {
  return std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; });
}

void BuildPageMask(const PageBuffers& page, const std::uint8_t* pixels, std::uint32_t lines,
                   bool lastBand, std::vector<std::uint8_t>& mask) {
  const PageGeometry& g = page.geometry;
  mask.assign(std::size_t{g.planeLineBytes} * lines, 0);
  if (g.monochrome) {  // the converted plane already has a bit for every dot that is not white
    std::copy_n(page.planes[0].begin(), mask.size(), mask.begin());
    return;
  }
  for (std::uint32_t k = 0; k < lines; ++k) {
    const std::size_t at = SurfaceLineOf(g, k, lines, lastBand);
    std::uint8_t* out = mask.data() + std::size_t{k} * g.planeLineBytes;
    for (std::uint32_t j = 0; j < g.lineWidth; ++j) {
      const std::uint8_t* p = g.portrait ? pixels + at * g.stride + 4 * std::size_t{j}
                                         : pixels + std::size_t{j} * g.stride + 4 * at;
      if (!IsWhite(p)) out[j / 8] |= static_cast<std::uint8_t>(0x80u >> (j % 8));
    }
  }
}

void FormBandOverlay::BuildMask(const PageBuffers& page, const std::uint8_t* pixels,
                                std::uint32_t lines, bool lastBand) {
  if (t_.form && UsesMask(*t_.form)) BuildPageMask(page, pixels, lines, lastBand, t_.form->mask);
}

void FormBandOverlay::MergeBlock(std::uint32_t plane, std::span<std::uint8_t> block,
                                 std::uint32_t lines) {
  TransformContext& t = t_;
  if (!t.form || t.form->page == nullptr || t.form->record) return;
  FormState& f = *t.form;
  f.plane = plane;
  f.lines = lines;
  if (plane == 0 && !ExtraBlocksBefore(t)) f.failed = true;
  if (f.operation == FormOperation::kPrint) {
    const std::uint64_t bandStart =
        BandStartLine(t.device.paper(), t.page->geometry, t.device.record().bandNumber());
    MergeFormBlock(f, *t.page, t.settings.countWidth, bandStart, plane, block, lines);
  }
  if (plane + 1 == t.page->geometry.planeCount) ExtraBlocksAtLastPlane(t, block);
}

}  // namespace vtx52::command
