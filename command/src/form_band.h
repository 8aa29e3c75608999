// The form's raster under one band of a page: where each form block lies, and merging it into
// the page's plane blocks.
#pragma once

#include <cstdint>
#include <span>

struct TransformContext;

namespace vtx52::command {

// Before page plane `plane` of the current band is tested, counted and compressed: with a form
// printed under the page (variant 1), ORs the form's block of the same ink into a page block
// that has ink, or adds the form block's column counts to the page's when the page block is
// empty (the form sent at job start prints it).
void FormMergeBlock(TransformContext& t, std::uint32_t plane, std::span<std::uint8_t> block,
                    std::uint32_t lines);

// After the band's lines were converted, with a form merged behind the page (variant 2): the
// page mask of the band, one bit per dot set where the page is not white.
void FormBuildMask(TransformContext& t, const std::uint8_t* pixels, std::uint32_t lines,
                   bool lastBand);

}  // namespace vtx52::command
