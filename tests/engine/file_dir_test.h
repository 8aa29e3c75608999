// A fresh folder for each test's files, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vtx52::engine {

class FileDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The suite name goes into the folder's name, so a folder left behind shows which suite made
    // it.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string pattern = (std::filesystem::temp_directory_path() /
                           ("vtx52-" + std::string(test->test_suite_name()) + "-XXXXXX"))
                              .string();
    // A failed ASSERT here ends SetUp, and the test body is not run.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code form keeps cleanup from throwing.
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    // Binary mode keeps the bytes unchanged. The temporary stream is flushed and closed before the
    // path is returned.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  }

  std::filesystem::path dir;
};

}  // namespace vtx52::engine
