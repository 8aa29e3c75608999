// JSON text of values whose strings may hold bytes that are not UTF-8 (names and reasons taken
// from streams, sockets and files): such bytes are written as \xHH, never refused.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace vtx52 {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsUtf8(std::string_view text);

// `text` with every byte that is not part of a well-formed UTF-8 sequence written as the four
// characters \xHH; well-formed text comes back unchanged.
std::string EscapeNonUtf8(std::string_view text);

// Rewrites every string and object key of `j` that is not UTF-8 with EscapeNonUtf8.
template <class Json>
void EscapeNonUtf8Strings(Json& j) {
  if (j.is_string()) {
    auto& s = j.template get_ref<typename Json::string_t&>();
    if (!IsUtf8(s)) s = EscapeNonUtf8(s);
  } else if (j.is_array()) {
    for (auto& item : j) EscapeNonUtf8Strings(item);
  } else if (j.is_object()) {
    Json rebuilt = Json::object();
    for (auto& [key, value] : j.items()) {
      EscapeNonUtf8Strings(value);
      rebuilt[IsUtf8(key) ? key : EscapeNonUtf8(key)] = std::move(value);
    }
    j = std::move(rebuilt);
  }
}

// The JSON text of `j` (indent as for dump; -1 for one line). Every JSON the package writes
// goes through here, so that no byte of outside text can make writing it fail.
template <class Json>
std::string DumpJson(const Json& j, int indent = -1) {
  try {
    return j.dump(indent, ' ', false);
  } catch (const typename Json::type_error&) {
    // Only a string that is not UTF-8 makes dump fail: escape a copy and write that.
  }
  Json escaped = j;
  EscapeNonUtf8Strings(escaped);
  return escaped.dump(indent, ' ', false);
}

}  // namespace vtx52
