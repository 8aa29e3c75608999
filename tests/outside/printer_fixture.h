// A virtual printer on a fresh private directory, for the tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "printer.h"
#include "status_text.h"

namespace vtx52::printer::testing {

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vtx52-printer-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline PrinterConfig TestConfig(const std::filesystem::path& dir) {
  PrinterConfig c;
  c.state_dir = dir / "state";
  c.out_dir = dir / "out";
  c.page_ms = 100;
  return c;
}

inline bool Has(const std::vector<std::uint16_t>& list, std::uint16_t code) {
  return std::find(list.begin(), list.end(), code) != list.end();
}

}  // namespace vtx52::printer::testing
