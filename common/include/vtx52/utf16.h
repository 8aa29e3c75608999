// UTF-8 <-> UTF-16LE conversion for the record fields that the formats define as UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vtx52 {

// UTF-16 of `text`, such as a document title handed to the driver: characters beyond U+FFFF
// become surrogate pairs, and each malformed UTF-8 sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-16LE bytes of `text`, without a terminator. Invalid UTF-8 becomes U+FFFD.
std::vector<std::uint8_t> Utf8ToUtf16Le(std::string_view text);

// Text of a UTF-16LE field, stopping at the first zero unit or at the end of the field, so an
// unterminated field is never read past its width. Unpaired surrogates become U+FFFD.
std::string Utf16LeToUtf8(std::span<const std::uint8_t> field);

// Writes `text` into a UTF-16LE field of `field.size()` bytes: at most (size / 2 − 1) units and
// a terminating zero; the rest of the field is zero-filled. Returns false when it was cut.
bool WriteUtf16Field(std::span<std::uint8_t> field, std::string_view text);

}  // namespace vtx52
