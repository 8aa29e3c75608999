// The device information in memory, between its JSON text form and its binary file form.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vtx52::difc {

// A fault in the input, with where it is and why; difc prints it and fails.
struct DifcError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Value {
  std::uint32_t elementSize = 0;
  std::vector<std::vector<std::uint8_t>> elements;  // each elementSize bytes
};

struct Paper {
  std::array<std::uint8_t, 224> bytes{};
};

struct Media {
  std::array<std::uint8_t, 180> bytes{};  // key 0: a free slot
};

struct Text {
  std::string text;  // UTF-8
};

struct Message {
  std::string text;
  std::string caption;
  std::uint32_t codeA = 0;  // icon; for a status message its second number
  std::uint32_t codeB = 0;  // buttons and default button; for a status message its picture
};

// A status message carries a picture number where a message box keeps its buttons. Picture
// numbers always have bits outside the button and default-button fields, which tells the two
// forms apart in a compiled file.
inline constexpr std::uint32_t kButtonFields = 0xF0F;
inline bool IsStatusMessage(const Message& m) {
  return (m.codeB & ~kButtonFields) != 0;
}

struct DeviceData {
  std::map<std::uint32_t, Value> values;  // 1000-2999
  std::vector<Paper> papers;
  std::vector<Media> media;
  std::map<std::uint32_t, Text> strings;                         // 4326-5999
  std::map<std::uint32_t, Message> messages;                     // 4000-4325
  std::map<std::uint32_t, std::vector<std::uint8_t>> templates;  // 6000-7999
};

}  // namespace vtx52::difc
