// Writing a PNG picture row by row with libpng, beside its name and renamed when whole.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vtx52::stream {

// Produces row `y` of the picture into `row`.
using RowFn = void (*)(const void* ctx, std::uint32_t y, std::uint8_t* row);

struct PictureFormat {
  std::uint32_t width;
  std::uint32_t height;
  int bit_depth;
  int color_type;
  RowFn row;
  const void* ctx;
  std::size_t row_bytes;
  const std::atomic<bool>* cancel = nullptr;  // when set, writing stops between rows
};

// False with `error` naming the file when it cannot be written.
bool WritePicture(const std::filesystem::path& path, const PictureFormat& format,
                  std::string* error);

}  // namespace vtx52::stream
