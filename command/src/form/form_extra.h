// Raster blocks a form adds to every band besides the page's own planes: the page mask after
// the inks (operation 3, variant 2), and the form's colour blocks around a black page's block
// (operation 2 over a colour form: masked in variant 2, blank in variant 1), with the raster
// block headers that announce them.
//
// The band encoding hands each page plane of a band to the overlay's MergeBlock before it tests,
// counts and sends it, and calls AfterBlock after a block was sent; an empty plane only adds to
// the blank block count it carries in the context. The extra blocks are placed in that order:
// the ones before the page's first plane when plane 0 arrives, the ones after its last plane
// right after that plane was sent or, when it went blank, held until the next write or band,
// after the blank count that includes it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct TransformContext;

namespace vtx52::command {

struct FormState;

// The raster block type of the page's headers when the form adds planes to a page whose own
// type is `pageType`; none otherwise.
std::optional<std::uint32_t> FormStreamType(const FormState& f, std::uint32_t pageType);

// Page plane 0 of a band arrives: the blocks held from the band before, then the blocks that
// go before the page's first plane. False when a write fails.
bool ExtraBlocksBefore(TransformContext& t);
// The page's last plane arrives as `block`: when it is going to be blank, the blocks after it
// are counted blank too or held.
void ExtraBlocksAtLastPlane(TransformContext& t, std::span<const std::uint8_t> block);
// The page's last plane was sent: the blocks after it.
bool ExtraBlocksAfter(TransformContext& t);
// Before `commands` are written: held blocks go first, after a blank block command that
// `commands` start with (it counts the blank plane they follow). Advances `commands` past
// what was written.
bool WriteHeldBlocks(TransformContext& t, std::span<const std::uint8_t>& commands);

}  // namespace vtx52::command
