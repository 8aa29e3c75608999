// Template checks, the capacity rule and the date stamp shared by every command builder.
#include "esc_core.h"

#include <cstring>
#include <ctime>

namespace vtx52::devinfo::esc {

std::optional<Bytes> TemplateFor(DifmHandle handle, std::uint32_t id, const Shape& shape) {
  if (handle == nullptr) return std::nullopt;
  const auto t = TemplateOf(handle, id);
  if (!t || t->empty()) return std::nullopt;
  const Bytes b = *t;
  if (b.size() < shape.min_size || (shape.exact_size && b.size() != shape.min_size))
    return std::nullopt;
  if (shape.letter != 0 && (b[0] != 0x1B || b[1] != static_cast<std::uint8_t>(shape.letter)))
    return std::nullopt;
  if (shape.has_length) {
    // The length the template carries must count its own data and what the builder appends;
    // commands use little-endian lengths, sub-commands big-endian.
    const std::size_t carried = shape.letter != 0 ? LoadLe16(b.data() + 2) : LoadBe16(b.data() + 2);
    if (carried != b.size() - 4 + shape.appended) return std::nullopt;
  }
  return b;
}

std::int32_t Fail(const Out& out) {
  if (out.length != nullptr) *out.length = 0;
  return 0;
}

std::int32_t Emit(const Out& out, Bytes tmpl, Bytes params, std::size_t at_least) {
  if (out.length == nullptr) return 0;
  const std::uint64_t needed = std::uint64_t{tmpl.size()} + params.size();
  if (needed > 0xFFFFFFFFu) return Fail(out);
  if (needed > out.capacity || out.buffer == nullptr) {
    *out.length = static_cast<std::uint32_t>(std::max<std::uint64_t>(needed, at_least));
    return 0;
  }
  std::memcpy(out.buffer, tmpl.data(), tmpl.size());
  if (!params.empty()) std::memcpy(out.buffer + tmpl.size(), params.data(), params.size());
  *out.length = static_cast<std::uint32_t>(needed);
  return 1;
}

std::string DateTimeDigits() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[16] = "000000000000";
  if (localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%Y%m%d%H%M", &local);
  return std::string(text, 12);
}

}  // namespace vtx52::devinfo::esc
