// The C entry points of libvtx52cc. No exception leaves the library.
#include "execute.h"
#include "line_log.h"
#include "open.h"
#include "preview.h"
#include "vtx52/mcc4.h"

VTX52_EXPORT Mcc4Context* MCC4Init(std::uint8_t* params) {
  try {
    // Ownership of the new context passes to the caller; MCC4Close frees it with delete.
    return vtx52::cc::OpenContext(params).release();
  } catch (...) {
    return nullptr;
  }
}

VTX52_EXPORT int MCC4Execution(Mcc4Context* ctx, const std::uint8_t* src, std::uint8_t* dst) {
  if (!ctx || !ctx->params || !src || !dst) return 0;
  try {
    return vtx52::cc::ExecuteLine(*ctx, src, dst);
  } catch (...) {
    return 0;
  }
}

VTX52_EXPORT int MCC4Close(Mcc4Context* ctx) {
  if (!ctx) return 0;
  try {
    // Logs are written from the context's stores, so this must run before the delete below.
    vtx52::cc::WriteLogs(*ctx);
  } catch (...) {
    // A log that cannot be written is skipped.
  }
  delete ctx;
  return 1;
}

VTX52_EXPORT Mcc4Context* MCC4Reset(Mcc4Context* ctx, std::uint8_t* params) {
  // The old context is closed even when the new open then fails and returns null.
  if (ctx) MCC4Close(ctx);
  return MCC4Init(params);
}

VTX52_EXPORT int MCC4Preview(const std::uint8_t* src, std::uint8_t* dst,
                             const std::uint8_t* previewParams) {
  try {
    return vtx52::cc::Preview(src, dst, previewParams);
  } catch (...) {
    // Any exception during the preview is reported as a bad header.
    return vtx52::mcc4::kPreviewBadHeader;
  }
}
