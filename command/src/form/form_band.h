// The form's raster under one band of a page: where each form block lies, and merging it into
// the page's plane blocks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "form_overlay.h"
#include "page_buffers.h"

struct TransformContext;

namespace vtx52::command {

// The form block of form plane `plane` in the band that starts at page line `line`; null when
// that place has no form raster (a blank or fed stretch, or past the form page's end).
const FormBlock* FindFormBlock(const FormPage& page, std::uint32_t plane, std::uint64_t line);

// The page line at which band `bandNumber` (1-based) starts, below the top margin feed.
std::uint64_t BandStartLine(const PaperView& paper, const PageGeometry& g,
                            std::uint32_t bandNumber);

// Unpacks form block `fb` of the form file `file` into `out`, never past either end; the bytes
// produced.
std::size_t UnpackFormBlock(std::span<const std::uint8_t> file, const FormBlock& fb,
                            std::span<std::uint8_t> out);

// Adds the column counts recorded with form block `fb` of `file` to `counts`.
void AddFormCounts(std::span<const std::uint8_t> file, const FormBlock& fb,
                   std::span<std::uint32_t> counts);

bool AllZero(std::span<const std::uint8_t> block);

// The page mask of a band of `lines` lines converted from `pixels`: one bit per dot, set where
// the page is not white.
void BuildPageMask(const PageBuffers& page, const std::uint8_t* pixels, std::uint32_t lines,
                   bool lastBand, std::vector<std::uint8_t>& mask);

}  // namespace vtx52::command
