// Files the end-to-end suites start from: a private folder and a small picture to print.
#pragma once

#include <png.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vtx52::e2e {

// A new private folder under the temporary directory; empty when none can be made.
inline std::filesystem::path MakeTempDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr) return {};
  return tmpl;
}

// A grey picture of `width` × `height` pixels, all of `level`.
inline bool WriteGreyPng(const std::filesystem::path& path, unsigned width, unsigned height,
                         std::uint8_t level) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = width;
  img.height = height;
  img.format = PNG_FORMAT_GRAY;
  const std::vector<std::uint8_t> pixels(std::size_t{width} * height, level);
  return png_image_write_to_file(&img, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

}  // namespace vtx52::e2e
