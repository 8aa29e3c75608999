// The state of one open command transform, shared by the job, page and band operations.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "band_overlay.h"
#include "color_setup.h"
#include "device_access.h"
#include "difm_session.h"
#include "form/form_overlay.h"
#include "page_buffers.h"
#include "printer_io.h"

struct TransformContext;

namespace vtx52::command {

// The four printing operations of a context, chosen at open by the kind of record.
struct Operations {
  bool (*jobStart)(TransformContext&);
  bool (*pageStart)(TransformContext&);
  bool (*bandCallback)(TransformContext&);
  bool (*jobEnd)(TransformContext&);
};

inline constexpr std::uint32_t kCountWidth = 5124;
inline constexpr std::size_t kWorkBufferBytes = 10248;

// Values read from the printer data at open.
struct TransformSettings {
  std::uint32_t rasterSkip = 1;
  std::uint32_t blockSkip = 0;
  std::uint32_t massBlockCount = 40;
  std::uint32_t peakBlockCount = 40;
  std::uint32_t countWidth = kCountWidth;
  std::uint32_t blockWidth = 0;
  std::uint32_t compressionOn = 1;
};

// Pending raster state that carries across the bands of one page.
struct BandState {
  std::uint64_t pendingFeed = 0;  // white lines not yet fed
  std::uint64_t blankBlocks = 0;  // empty plane blocks not yet announced
};

}  // namespace vtx52::command

struct TransformContext {
  const vtx52::command::Operations* ops = nullptr;
  vtx52::command::PrinterOutput printer;
  vtx52::command::DeviceAccess device;  // the device record, or none
  vtx52::command::DifmSession difm;
  vtx52::command::TransformSettings settings;
  vtx52::command::ColorSetup color;
  std::unique_ptr<vtx52::command::PageBuffers> page;
  vtx52::command::BandState band;
  std::uint32_t utilityValue = 0;
  std::vector<std::uint8_t> work;                   // form overlay scratch
  std::unique_ptr<vtx52::command::FormState> form;  // none without a form overlay
  vtx52::command::PlainOverlay plain{printer};
  vtx52::command::FormBandOverlay formBand{*this};

  // Where the band encoding sends its blocks and bytes: through the form when one is in use.
  vtx52::command::BandOverlay& overlay() {
    if (form) return formBand;
    return plain;
  }
};
