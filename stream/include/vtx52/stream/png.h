// PNG pictures of decoded pages: one black-on-white picture per plane and a composite preview
// of the inks on white paper.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "vtx52/stream/decoder.h"

namespace vtx52::stream {

// Each returns nullopt on success, or an error message naming the file. Rows are produced one
// at a time, so a page of any length is written without holding it as a bitmap.
std::optional<std::string> WritePlanePng(const DecodedPage& page, int plane,
                                         const std::filesystem::path& path);
// `cancel`, when given and set, stops the writing between two rows (an error is returned).
std::optional<std::string> WriteCompositePng(const DecodedPage& page,
                                             const std::filesystem::path& path,
                                             const std::atomic<bool>* cancel = nullptr);

// Writes page-<n>-<plane>.png for each plane (C, M, Y, K, lc, lm, mask) and page-<n>.png (the
// composite) into `dir`, which must exist.
std::optional<std::string> WritePagePngs(const DecodedPage& page, const std::filesystem::path& dir);

}  // namespace vtx52::stream
