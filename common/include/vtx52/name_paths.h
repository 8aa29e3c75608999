// Paths made from names that users and peers choose (printers, ports, forms): the one place that
// keeps such a name inside its folder.
//
// A name a user types is checked with WhyNotAFileName and refused with its message; a path the
// package derives from a name on its own goes through PathForName, which encodes what is unsafe.
// Sockets and lock files, whose paths are tightly bounded, use HashedFileName.
#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vtx52 {

// The longest file name Linux file systems take.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// Empty when `name` can be one file name as it stands; otherwise why not, in a sentence that
// calls it "the <what> ...": empty, "." or "..", a '/', a control character, or longer than
// `max_bytes`.
std::string WhyNotAFileName(std::string_view name, std::string_view what = "name",
                            std::size_t max_bytes = kMaxFileNameBytes);

// One file name that stands for `name`, different for different names. Safe names stay as they
// are; '/', '%', control characters and a leading '.' become %XX; a result that would be longer
// than kMaxFileNameBytes keeps its start and ends in '~' and 16 hex digits of a hash of `name`.
std::string EncodeFileName(std::string_view name);

// The path of the thing called `name` in `folder`: always exactly one level below it.
std::filesystem::path PathForName(const std::filesystem::path& folder, std::string_view name);

// A short file name of fixed length: `prefix`, 16 hex digits of a hash of `parts`, `suffix`.
// Different lists of parts give different names, also when joining them would not.
std::string HashedFileName(std::string_view prefix, std::initializer_list<std::string_view> parts,
                           std::string_view suffix);

// `text` fit to quote in a message: control characters, '"' and '\' appear as \xNN, so a
// name cannot move the cursor or fake a line of its own.
std::string Printable(std::string_view text);

}  // namespace vtx52
