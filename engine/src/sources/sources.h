// The page sources of each file kind, made by OpenPageSource.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "vtx52/engine/page_source.h"

namespace vtx52::engine::sources {

std::unique_ptr<PageSource> OpenPdf(const std::filesystem::path& path, std::string* error);
std::unique_ptr<PageSource> OpenPng(const std::filesystem::path& path, std::string* error);
std::unique_ptr<PageSource> OpenJpeg(const std::filesystem::path& path, std::string* error);
std::unique_ptr<PageSource> OpenCupsRaster(const std::filesystem::path& path, std::string* error);

// True for a region that starts inside the page and is not empty, asked for at a resolution;
// otherwise false, with a message naming the fault and page `page` (0-based).
bool RegionUsable(const RECTL& region, double dpi_x, double dpi_y, int page, std::string* error);

// Pixels of `width` x `height` in one fresh buffer, white unless the caller fills every pixel
// itself (`white` false); nullopt when too large.
std::optional<RegionPixels> AllocatePixels(std::int64_t width, std::int64_t height,
                                           bool white = true);

}  // namespace vtx52::engine::sources
