// Shared steps of the command builders: template lookup and checks, the capacity rule, and the
// date and time digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "handle.h"
#include "vtx52/bytes.h"

namespace vtx52::devinfo::esc {

// The caller's buffer, capacity and length of one builder call.
struct Out {
  std::uint32_t capacity;
  std::uint8_t* buffer;
  std::uint32_t* length;
};

// What a template must look like for its builder. `letter` 0 marks a sub-command template.
struct Shape {
  char letter;
  std::size_t min_size;  // the fixed part the builder or its callers rely on
  bool exact_size;       // the template is exactly min_size bytes
  bool has_length;       // bytes 2-3 are a length the stream will carry
  std::size_t appended;  // data bytes the builder adds after the template
};

// The template `id`, when it is present and has `shape`; nullopt otherwise.
std::optional<Bytes> TemplateFor(DifmHandle handle, std::uint32_t id, const Shape& shape);

// A failure that is not about room: the length becomes 0.
std::int32_t Fail(const Out& out);

// Writes `tmpl` and then `params` when the caller's buffer holds them; otherwise sets the length
// to max(needed, at_least) and fails, writing nothing.
std::int32_t Emit(const Out& out, Bytes tmpl, Bytes params, std::size_t at_least = 0);

// The 12 digits "yyyyMMddHHmm" of the local date and time now.
std::string DateTimeDigits();

// Template identifier by selector, from a table of (selector, id) pairs.
struct Choice {
  std::uint32_t selector;
  std::uint32_t id;
};
template <std::size_t N>
std::optional<std::uint32_t> Choose(const Choice (&table)[N], std::uint32_t selector) {
  for (const auto& c : table)
    if (c.selector == selector) return c.id;
  return std::nullopt;
}

}  // namespace vtx52::devinfo::esc
