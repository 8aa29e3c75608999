// Texts of the device information file that take values ("Page %d of %d", "Do you want to delete
// \"%s\"?"), filled without trusting the text as a printf format.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace vtx52 {

// One value the caller declares for a text: a number for %d, %u, %x or %X, a text for %s.
using TextValue = std::variant<std::int64_t, std::string_view>;

// Fills `format`'s conversions in order with `values`. A conversion takes the next value only when
// its kind fits it (%s a text; %d, %u, %x, %X a number, with an optional zero-padded width such as
// %04X); any other conversion, one whose value is of the other kind, and conversions past the last
// value are copied as they stand, so a text can never make the caller read a value it did not
// declare. "%%" is one '%'. The result has no length limit.
std::string FormatText(std::string_view format, std::initializer_list<TextValue> values);

}  // namespace vtx52
