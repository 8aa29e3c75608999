// Form overlay tests: pages to draw, and a transform that records forms and prints over them.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "transform_fixture.h"

namespace vtx52::command::testing {

constexpr std::uint32_t kRecord = 0x80000001u;
constexpr std::uint32_t kPrint = 0x80000002u;

inline std::uint32_t Stripes(std::uint32_t dot, std::uint32_t line) {
  return (line % 4 == 0 && dot < 64) ? 0x00FFFF : 0xFFFFFF;  // cyan stripes on the left
}
inline std::uint32_t Square(std::uint32_t dot, std::uint32_t line) {
  return (dot >= 128 && dot < 160 && line >= 8 && line < 24) ? 0x000000 : 0xFFFFFF;
}

inline std::uint32_t SquareAndBar(std::uint32_t dot, std::uint32_t line) {
  if (dot >= 200 && dot < 210) return 0x00FFFF;
  return Square(dot, line);
}

inline std::vector<std::uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class FormTest : public TransformTest {
 protected:
  void Overlay(std::uint32_t mode, std::int32_t id, const std::filesystem::path& path,
               std::int32_t variant = 1) {
    const DevmodeView s = settings();
    s.set_overlayMode(static_cast<std::int32_t>(mode));
    s.set_overlayFormId(id);
    s.set_overlayVariant(variant);
    ASSERT_TRUE(s.set_overlayFilePath(path.string()));
    ASSERT_TRUE(s.set_overlayFormName("Shipping label"));
  }
  // Records `pages` as a form at form_ with form id `id`.
  void Record(const std::vector<PageImage>& pages, std::int32_t id, const JobShape& shape = {}) {
    MakeDevice(shape);
    Overlay(kRecord, id, form_);
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(PrintJob(pages));
    EXPECT_TRUE(out_.empty());
    ASSERT_EQ(CloseCommandTransform(context_), 1);
    context_ = nullptr;
  }
  // Opens a transform that prints over form_.
  void PrintOver(std::int32_t id, std::uint32_t mode = kPrint, const JobShape& shape = {}) {
    MakeDevice(shape);
    Overlay(mode, id, form_);
    ASSERT_NE(Open(), nullptr);
  }
  // Prints `pages` as one job on the open transform, closes it and returns what the printer
  // got, leaving the fixture ready for the next job.
  stream::DecodeResult PrintAndDecode(const std::vector<PageImage>& pages) {
    EXPECT_TRUE(PrintJob(pages));
    auto r = Decode();
    CloseCommandTransform(context_);
    context_ = nullptr;
    out_.clear();
    return r;
  }
  std::filesystem::path form_ = std::filesystem::temp_directory_path() /
                                ("vtx52-form-" + std::to_string(::getpid()) + ".ofe");
  void TearDown() override {
    std::filesystem::remove(form_);
    TransformTest::TearDown();
  }
};

}  // namespace vtx52::command::testing
