// Numbers as the settings pages show and read them in their edit controls: decimals in the
// user's own notation, whole numbers typed by hand, and the signed-number edit's keystroke rule.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "vtx52/ui/api.h"

namespace vtx52::ui {

// True when the locale writes ten as "10.0" rather than "10,0". `locale_name` empty: the user's
// locale from the environment; a locale that cannot be loaded counts as the dot.
VTX52_UI_API bool DecimalPointIsDot(const std::string& locale_name = {});

// value / divisor, the decimal sign, then value % divisor as one digit or, with `two_decimals`,
// two zero-padded digits (1205 over 100: "12.05"). Negative values keep their sign in front
// ("-0.5"). A divisor below 1 is taken as 1.
VTX52_UI_API std::string FormatDecimal(int value, int divisor, bool dot, bool two_decimals);

// The same into a caller's buffer: returns the bytes the text needs with its terminating zero and
// writes it only when `text` holds that many.
VTX52_UI_API std::size_t FormatDecimal(int value, int divisor, bool dot, bool two_decimals,
                                       std::span<char> text);

// The number an edit holds, read as the pages always have: leading blanks, a sign, then digits up
// to the first other character (none: 0); an empty edit gives the largest int, which the callers
// clamp. A text of more than one character starting with "0" loses that "0" (the edit shows the
// number without it). Values past the int range are held at its ends.
VTX52_UI_API int ReadEditNumber(std::string* edit_text);
VTX52_UI_API std::string WriteEditNumber(int value);

// The signed-number edit: whether a typed character is taken, given the text and the selection
// [selection_start, selection_end). Digits and backspace always; "-" only at the start, and only
// once unless the selection replaces text; nothing else.
VTX52_UI_API bool SignedEditAcceptsChar(char32_t typed, std::string_view text,
                                        std::size_t selection_start, std::size_t selection_end);
// The text the signed-number edit keeps when it loses the focus: "" and "-" become "0".
VTX52_UI_API std::string SignedEditTextOnLeave(std::string_view text);

}  // namespace vtx52::ui
