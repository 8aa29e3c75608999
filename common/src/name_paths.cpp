// Checking, encoding and hashing names that become file names.
#include "vtx52/name_paths.h"

#include <cstdint>
#include <cstdio>

namespace vtx52 {
namespace {

// The readable start an over-long encoded name keeps before its hash.
constexpr std::size_t kKeptBytes = 200;

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

// FNV-1a, 64 bits: names only need telling apart, not protecting.
class NameHash {
 public:
  void Add(std::string_view bytes) {
    for (unsigned char c : bytes) {
      value_ ^= c;
      value_ *= 0x100000001b3ull;
    }
  }
  std::string Hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value_));
    return text;
  }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ull;
};

std::string Escape(unsigned char c) {
  char text[4];
  std::snprintf(text, sizeof text, "%%%02X", c);
  return text;
}

// Bytes in the UTF-8 sequence that starts with `lead` (1 for anything that does not start one),
// so that a cut never splits a character.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xf0 && lead < 0xf8) return 4;
  if (lead >= 0xe0) return lead < 0xf0 ? 3 : 1;
  if (lead >= 0xc0) return 2;
  return 1;
}

}  // namespace

std::string WhyNotAFileName(std::string_view name, std::string_view what, std::size_t max_bytes) {
  const std::string quoted = "the " + std::string(what) + " \"" + Printable(name) + "\"";
  if (name.empty()) return "the " + std::string(what) + " must not be empty";
  if (name == "." || name == "..") return quoted + " names a folder, not a name of its own";
  if (name.size() > max_bytes)
    return quoted.substr(0, 80) + "...\" is longer than " + std::to_string(max_bytes) + " bytes";
  for (unsigned char c : name) {
    if (c == '/') return quoted + " must not contain '/'";
    if (IsControl(c)) return quoted + " must not contain control characters";
  }
  return {};
}

std::string EncodeFileName(std::string_view name) {
  // Encoded piece by piece, so that a cut below never splits an escape or a character.
  std::string out;
  std::size_t kept = 0;  // bytes of `out` that fit before the hash of an over-long name
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    std::size_t used = 1;
    if (c == '/' || c == '%' || IsControl(c) || (i == 0 && c == '.')) {
      out += Escape(c);
    } else {
      used = std::min(SequenceLength(c), name.size() - i);
      out += name.substr(i, used);
    }
    if (out.size() <= kKeptBytes) kept = out.size();
    i += used;
  }
  if (!out.empty() && out.size() <= kMaxFileNameBytes) return out;
  NameHash hash;
  hash.Add(name);
  return out.substr(0, kept) + "~" + hash.Hex();
}

std::filesystem::path PathForName(const std::filesystem::path& folder, std::string_view name) {
  return folder / EncodeFileName(name);
}

std::string HashedFileName(std::string_view prefix, std::initializer_list<std::string_view> parts,
                           std::string_view suffix) {
  NameHash hash;
  for (const auto part : parts) {
    // The length first, so that ("ab", "c") and ("a", "bc") differ.
    const std::string length = std::to_string(part.size()) + ":";
    hash.Add(length);
    hash.Add(part);
  }
  return std::string(prefix) + hash.Hex() + std::string(suffix);
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (IsControl(c) || c == '"' || c == '\\') {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace vtx52
