// PNG pictures of decoded pages: one black-on-white picture per plane and a composite preview
// of the inks on white paper.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include "vtx52/stream/decoder.h"

namespace vtx52::stream {

// Each returns false with `error` naming the file when it cannot write. Rows are produced one at
// a time, so a page of any length is written without holding it as a bitmap. A picture is
// written beside its name and renamed when whole (vtx52/safe_file.h).
bool WritePlanePng(const DecodedPage& page, int plane, const std::filesystem::path& path,
                   std::string* error);
// `cancel`, when given and set, stops the writing between two rows (false is returned). A
// `scale` above 1 averages scale x scale dots into one pixel.
bool WriteCompositePng(const DecodedPage& page, const std::filesystem::path& path,
                       std::string* error, const std::atomic<bool>* cancel = nullptr,
                       int scale = 1);

// Writes page-<n>-<plane>.png for each plane (C, M, Y, K, lc, lm, mask) and page-<n>.png (the
// composite) into `dir`, which must exist.
bool WritePagePngs(const DecodedPage& page, const std::filesystem::path& dir, std::string* error);

}  // namespace vtx52::stream
