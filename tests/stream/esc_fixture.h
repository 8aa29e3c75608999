// A device information file holding only command templates, for the builder tests: the
// product's templates by default, with any of them replaced or removed.
#pragma once

#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "../devinfo/dif_fixture.h"
#include "vtx52/difm.h"

namespace vtx52::esc_test {

using devinfo::test::Buffer;

// Builds command templates and maps them as a device information file for the builder tests.
// ProductTemplates fills a map from template id to bytes, using Esc for ESC-letter sequences and
// PlaneHeader for raster header templates; a test may replace or erase entries before passing the
// map to Templates. Templates::Build then sends ids below 7000 to the command table and the rest
// to the sub-template table, and writes the file that the constructor maps. Esc adds no length of
// its own, so `rest` carries any length field, e.g. Esc('e', {4, 0}) is 1B 65 04 00.
inline Buffer Esc(char letter, std::initializer_list<std::uint8_t> rest) {
  Buffer b{0x1B, static_cast<std::uint8_t>(letter)};
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}
// The announced length, 12 or 13 with the mask byte, matches the 8 plane bytes, optional mask and
// 4-byte count that StreamMaker::Header writes, though the template stops after the plane bytes
// and mask. Plane names are zero-padded to 8 bytes, and only the first 8 characters are kept.
inline Buffer PlaneHeader(const char* planes, bool mask) {
  Buffer b{0x1B, 'u', static_cast<std::uint8_t>(mask ? 13 : 12), 0};
  for (int i = 0; i < 8; ++i)
    b.push_back(static_cast<std::uint8_t>(i < (int)std::strlen(planes) ? planes[i] : 0));
  if (mask) b.push_back(1);
  return b;
}

// The templates as the product delivers them.
inline std::map<std::uint32_t, Buffer> ProductTemplates() {
  std::map<std::uint32_t, Buffer> t = {
      {6000, Esc('K', {4, 0, 2, 0, 0, 1})},
      {6003, Esc('e', {4, 0})},
      {6004, PlaneHeader("CMYKcm", false)},
      {6005, PlaneHeader("CMYK", false)},
      {6006, PlaneHeader("K", false)},
      {6007, PlaneHeader("CMYKcm", true)},
      {6008, PlaneHeader("CMYK", true)},
      {6009, PlaneHeader("K", true)},
      {6010, Esc('f', {})},
      {6011, Esc('F', {})},
      {6012, Esc('E', {4, 0})},
      {6013, Esc('s', {4, 0, 0, 0, 1, 0})},
      {6014, Esc('s', {4, 0, 0, 0, 2, 0})},
      {6017, Esc('p', {40, 0})},
      {6020, Esc('n', {4, 0})},
      {6021, Esc('b', {1, 0, 0})},
      {6022, Esc('b', {1, 0, 1})},
      {6024, Esc('m', {})},
  };
  // Each id here maps to ESC 'z' 23 0 kind; 6027, for instance, becomes 1B 7A 17 00 03.
  const std::pair<std::uint32_t, std::uint8_t> kinds[] = {{6025, 0}, {6026, 1}, {6027, 3},
                                                          {6028, 4}, {6036, 5}, {6037, 10}};
  for (const auto& [id, kind] : kinds) t[id] = Esc('z', {23, 0, kind});
  const std::pair<std::uint32_t, std::uint8_t> ops[] = {
      {6029, 0x12}, {6030, 0x11}, {6031, 0x10}, {6032, 0x21}, {6033, 0x20}, {6034, 0x22},
      {6035, 0x30}, {6038, 0x40}, {6039, 0x41}, {6040, 0x50}, {6041, 0x51}, {6042, 0x13}};
  for (const auto& [id, op] : ops) t[id] = Esc('c', {2, 0, op, 0});
  const std::pair<std::uint32_t, std::uint8_t> subs[] = {
      {7000, 4}, {7001, 20}, {7003, 12}, {7005, 4}, {7006, 4}, {7007, 4}, {7013, 0},
      {7014, 0}, {7015, 4},  {7016, 4},  {7017, 0}, {7018, 4}, {7019, 8}, {7021, 0},
      {7022, 4}, {7023, 2},  {7024, 4},  {7025, 4}, {7026, 4}};
  // Sub-templates are four bytes: 0x71, the id less 7000, a zero and the listed byte, so 7019
  // becomes 71 13 00 08.
  for (const auto& [id, len] : subs) t[id] = {0x71, static_cast<std::uint8_t>(id - 7000), 0, len};
  // These two ids are absent from `subs` and get only the first two bytes.
  t[7002] = {0x71, 0x02};
  t[7004] = {0x71, 0x04};
  return t;
}

// Maps a file of `templates` for the scope's lifetime.
class Templates {
 public:
  // file_ is declared before handle_, so the file is built before DifmMapper runs.
  explicit Templates(const std::map<std::uint32_t, Buffer>& templates)
      : file_(Build(templates)), handle_(DifmMapper(kDifmTemplates | kDifmSubTemplates, "VTX52")) {}
  Templates() : Templates(ProductTemplates()) {}
  // The destructor body runs before the members are destroyed, so the mapping is released while
  // file_ still exists; a zero handle is left alone.
  ~Templates() {
    if (handle_) DifmUnMapper(kDifmTemplates | kDifmSubTemplates, handle_);
  }
  DifmHandle handle() const { return handle_; }

 private:
  static Buffer Build(const std::map<std::uint32_t, Buffer>& templates) {
    std::map<std::uint32_t, Buffer> commands, subs;
    for (const auto& [id, bytes] : templates)
      (id < 7000 ? commands : subs)[id] = devinfo::test::TemplateBlock(bytes);
    devinfo::test::FileParts spec;
    spec.sections[4] = devinfo::test::Table(6000, commands, 43);
    spec.sections[5] = devinfo::test::Table(7000, subs, 27);
    return devinfo::test::BuildFile(spec);
  }
  devinfo::test::DifFile file_;
  DifmHandle handle_;
};

}  // namespace vtx52::esc_test
