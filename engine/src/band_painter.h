// Draws a page's content into the banding surface, one band at a time, through the driver's
// hooked blits: vector pages are rendered region by region, image pages are stretched.
#pragma once

#include <optional>
#include <string>

#include "vtx52/engine/engine.h"
#include "vtx52/engine/print_job.h"

namespace vtx52::engine {

class BandPainter {
 public:
  BandPainter(const DriverTable& table, SURFOBJ* so, PageSource& source, const DeviceFacts& facts,
              const PrintOptions& options);
  ~BandPainter();
  BandPainter(const BandPainter&) = delete;
  BandPainter& operator=(const BandPainter&) = delete;

  // Draws the part of page `page` that falls on the band whose top-left page position is
  // `origin`. False (with error()) when the source or the driver fails.
  bool Paint(int page, POINTL origin);
  const std::string& error() const { return error_; }

 private:
  bool Place(int page);
  bool PaintImage(int page, const RECTL& area, POINTL origin);
  bool PaintRegion(int page, const RECTL& area, POINTL origin);
  bool RenderChunk(int page, const RECTL& area, POINTL origin);
  void DropChunk();
  void DropImage();

  DriverTable table_;
  SURFOBJ* so_;
  PageSource& source_;
  DeviceFacts facts_;
  PrintOptions options_;
  std::string error_;

  int placed_page_ = -1;
  RECTL placed_;  // where the page lands, in device pixels of the printable area
  RECTL inked_;   // the part of placed_ that may carry ink; the rest stays paper
  double render_dpi_x_ = 0, render_dpi_y_ = 0;

  int image_page_ = -1;
  std::optional<ImagePixels> image_;
  HSURF image_surface_ = nullptr;

  int chunk_page_ = -1;
  RECTL chunk_;
  std::optional<RegionPixels> chunk_pixels_;
  HSURF chunk_surface_ = nullptr;
};

}  // namespace vtx52::engine
