// The form's raster under one band of a page: where each form block lies, and merging it into
// the page's plane blocks.
#pragma once

#include <cstdint>
#include <span>

#include "form_overlay.h"

struct TransformContext;

namespace vtx52::command {

// The form block of form plane `plane` in the band that starts at page line `line`; null when
// that place has no form raster (a blank or fed stretch, or past the form page's end).
const FormBlock* FindFormBlock(const FormPage& page, std::uint32_t plane, std::uint64_t line);

// The page line at which the current band starts, below the top margin feed.
std::uint64_t BandStartLine(TransformContext& t);

// Unpacks form block `fb` into `out`, never past either end; the bytes produced.
std::size_t UnpackFormBlock(const FormState& f, const FormBlock& fb, std::span<std::uint8_t> out);

// Adds the column counts recorded with form block `fb` to the page's count row `row`.
void AddFormCounts(TransformContext& t, const FormBlock& fb, std::uint32_t row);

bool AllZero(std::span<const std::uint8_t> block);

// Before page plane `plane` of the current band is tested, counted and compressed, when printing
// over a form with operation 2: variant 1 ORs the form's block of the same ink into a page
// block that has ink, or adds the form block's column counts to the page's when the page block
// is empty (the form sent at job start prints it); variant 2 adds the form's block where the
// page is white. With operations 2 and 3 it also places the blocks the form adds to the band
// (form_extra.h).
void FormMergeBlock(TransformContext& t, std::uint32_t plane, std::span<std::uint8_t> block,
                    std::uint32_t lines);

// After the band's lines were converted, with a form merged behind the page (variant 2): the
// page mask of the band, one bit per dot set where the page is not white.
void FormBuildMask(TransformContext& t, const std::uint8_t* pixels, std::uint32_t lines,
                   bool lastBand);

}  // namespace vtx52::command
