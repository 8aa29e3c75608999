// What the band encoding asks of a form overlay, and the overlay of a job printed without one.
//
// The band encoding hands every page plane of a band to MergeBlock before it tests, counts and
// sends it, calls AfterBlock once the block was sent, and writes every command and raster byte
// through Write. A form may add planes to the page's stream; the raster block headers announce
// them from RasterType.
#pragma once

#include <cstdint>
#include <span>

#include "page_buffers.h"
#include "printer_io.h"

namespace vtx52::command {

class BandOverlay {
 public:
  virtual ~BandOverlay() = default;

  // The raster block type of the page's headers, given the type of the page's own planes.
  virtual std::uint32_t RasterType(std::uint32_t pageType) const { return pageType; }
  // After the band's `lines` lines were converted from `pixels` into the page's planes.
  virtual void BuildMask(const PageBuffers& /*page*/, const std::uint8_t* /*pixels*/,
                         std::uint32_t /*lines*/, bool /*lastBand*/) {}
  // Page plane `plane` of the band, `lines` lines, before it is tested, counted and sent.
  virtual void MergeBlock(std::uint32_t /*plane*/, std::span<std::uint8_t> /*block*/,
                          std::uint32_t /*lines*/) {}
  // After a page plane block was sent.
  virtual bool AfterBlock(std::span<const std::uint8_t> /*block*/) { return true; }
  // Every byte of the job, in order.
  virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
};

// A job without a form: the bytes go to the printer as they are.
class PlainOverlay final : public BandOverlay {
 public:
  explicit PlainOverlay(PrinterOutput& printer) : printer_(printer) {}
  bool Write(std::span<const std::uint8_t> bytes) override { return printer_.Write(bytes); }

 private:
  PrinterOutput& printer_;
};

}  // namespace vtx52::command
