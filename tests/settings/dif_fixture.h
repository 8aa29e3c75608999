// A small device information file built in the test, so each case controls the papers, media,
// values and texts the library sees. Point VTX52_DIF_PATH at it with ScopedDifFile.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vtx52/records.h"

namespace vtx52::testing {

using PaperBytes = std::array<std::uint8_t, kPaperRecordSize>;
using MediaBytes = std::array<std::uint8_t, kMediaRecordSize>;

struct PaperFields {
  std::uint32_t key, kind;
  std::string name;
  std::uint32_t width, length, top, bottom, left, right;
  std::uint32_t gap = 0, left_gap = 0, right_gap = 0, flags = 0;
};
PaperBytes MakePaper(const PaperFields& spec);
MediaBytes MakeMedia(std::uint32_t key, const std::string& name, std::uint32_t media_class);

struct DifFixture {
  struct Value {
    std::uint32_t element_size;
    std::vector<std::uint8_t> elements;
  };
  std::map<std::uint32_t, Value> values;
  std::vector<PaperBytes> papers;
  std::vector<MediaBytes> media_slots;  // a zero key marks a free slot
  std::map<std::uint32_t, std::string> texts;

  void SetScalar(std::uint32_t id, std::uint32_t value);
  void SetPairs(std::uint32_t id, const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs);

  std::vector<std::uint8_t> Build() const;

  // Papers of kinds 2, 8, 0 and the user size (256), resolutions 600 and 1200, 999 copies,
  // media [used, free, used], and a distinct value for every printer data default.
  static DifFixture Standard();
};

// Writes the fixture to a file in `dir` and points the library at it for the scope's life.
class ScopedDifFile {
 public:
  ScopedDifFile(const DifFixture& fixture, const std::filesystem::path& dir);
  ~ScopedDifFile();
  ScopedDifFile(const ScopedDifFile&) = delete;
  ScopedDifFile& operator=(const ScopedDifFile&) = delete;

 private:
  std::string saved_;
  bool had_ = false;
};

}  // namespace vtx52::testing
