// The built device information file: found beside the library, complete, and in normal form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "binary_io.h"
#include "json_io.h"
#include "schema.h"
#include "template_checks.h"
#include "vtx52/devinfo.h"
#include "vtx52/text_ids.h"

namespace vtx52::devinfo {
namespace {

namespace fs = std::filesystem;

// Reads the whole file byte for byte; a file that cannot be opened gives an empty string.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Maps the file that lies beside libvtx52di.so, as every program of the package does.
class BuiltFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unset so that Open finds the file beside the library rather than one the environment points
    // at.
    unsetenv("VTX52_DIF_PATH");
    info_ = DeviceInfo::Open();
    ASSERT_TRUE(info_) << "libvtx52di.dif is missing beside libvtx52di.so";
  }
  std::optional<DeviceInfo> info_;
};

TEST_F(BuiltFile, HoldsEveryNamedText) {
  for (const auto& t : text::kAllTextIds) {
    if (t.message) {
      // A message entry needs both a text and a caption; other ids only need a text to exist.
      const auto m = info_->Message(t.id);
      ASSERT_TRUE(m) << t.name;
      EXPECT_FALSE(m->text.empty() || m->caption.empty()) << t.name;
    } else {
      EXPECT_TRUE(info_->Text(t.id)) << t.name;
    }
  }
}

TEST_F(BuiltFile, MessagesThatAskOfferAnswers) {
  // A question needs Yes/No (or OK/Cancel); a text that reports something needs only OK.
  for (const auto& t : text::kAllTextIds) {
    if (!t.message) continue;
    const auto m = info_->Message(t.id);
    ASSERT_TRUE(m);
    const bool asks = m->text.find('?') != std::string::npos;
    // Any text with a '?' needs a nonzero low four bits of its style, and any style whose next
    // four bits equal 0x20 needs a '?' in its text.
    const std::uint32_t buttons = m->style() & 0xF;
    if (asks) {
      EXPECT_NE(buttons, 0u) << t.name;
    }
    if ((m->style() & 0xF0) == 0x20) {
      EXPECT_TRUE(asks) << t.name;
    }
  }
}

TEST_F(BuiltFile, ValuesPapersAndMediaAreComplete) {
  DifmHandle h = info_->handle();
  // Called first with nullptr to learn how many pairs there are, then again to fill them; exactly
  // two pairs are expected.
  std::vector<std::int32_t> pairs(2 * DifmGetEnumResolutionsInf(h, nullptr));
  ASSERT_EQ(pairs.size(), 4u);
  DifmGetEnumResolutionsInf(h, pairs.data());
  EXPECT_EQ(pairs, (std::vector<std::int32_t>{600, 600, 1200, 1200}));

  auto papers = info_->Papers();
  // Value 2024 must equal the number of paper records.
  ASSERT_EQ(info_->Scalar(2024), papers.size());
  std::set<std::uint32_t> keys, kinds;
  for (auto p : papers) {
    keys.insert(PaperView(p.data()).key());
    kinds.insert(PaperView(p.data()).kind());
  }
  EXPECT_EQ(PaperView(papers.back().data()).key(), 256u);
  EXPECT_TRUE(keys.count(307));
  // The low 16 bits of value 2030 must be the key of some paper.
  EXPECT_TRUE(keys.count(*info_->Scalar(2030) & 0xFFFF));
  EXPECT_EQ(kinds, (std::set<std::uint32_t>{0, 1, 2, 3, 7, 8, 9, 16, 17, 18, 19, 128, 129, 130, 131,
                                            132}));

  std::set<std::uint32_t> classes;
  for (auto m : info_->Media()) classes.insert(MediaView(m.data()).media_class());
  for (const std::uint32_t cls : {1u, 2u, 4u, 5u, 257u, 258u, 261u})
    EXPECT_TRUE(classes.count(cls)) << cls;
  // There must be more media slots than filled media records.
  EXPECT_GT(info_->MediaSlots().size(), info_->Media().size());  // free slots for growth
}

TEST_F(BuiltFile, EveryBuilderTemplateIsPresentAndWellFormed) {
  std::uint32_t checked = 0;
  // Ids 6000 to 7099 are scanned but only those with a schema are checked, so adding or removing a
  // schema changes the expected count of 58.
  for (std::uint32_t id = 6000; id < 7100; ++id) {
    if (difc::FindTemplateSchema(id) == nullptr) continue;
    const auto t = info_->Template(id);
    ASSERT_TRUE(t) << id;
    EXPECT_TRUE(difc::TemplateFaults(id, {t->begin(), t->end()}).empty()) << id;
    ++checked;
  }
  EXPECT_EQ(checked, 58u);
}

// The data folder is what difc writes back from the built file, byte for byte.
TEST(DataFolder, RoundTripsThroughTheBinaryFile) {
  const fs::path bin = fs::path(VTX52_BIN_DIR) / "libvtx52di.dif";
  const std::string built = ReadText(bin);
  const std::vector<std::uint8_t> bytes(built.begin(), built.end());
  const difc::DeviceData data = difc::Decompile(bytes);
  const fs::path src = fs::path(VTX52_SOURCE_DIR) / "data";
  EXPECT_EQ(difc::ValuesJson(data), ReadText(src / "values.json"));
  EXPECT_EQ(difc::PapersJson(data), ReadText(src / "papers.json"));
  EXPECT_EQ(difc::MediaJson(data), ReadText(src / "media.json"));
  EXPECT_EQ(difc::TextsJson(data), ReadText(src / "texts.json"));
  EXPECT_EQ(difc::TemplatesJson(data), ReadText(src / "templates.json"));
  EXPECT_EQ(difc::Compile(difc::ReadJsonDir(src)), bytes);
}

}  // namespace
}  // namespace vtx52::devinfo
