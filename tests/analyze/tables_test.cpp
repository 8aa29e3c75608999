// The status tables against what the virtual printer can say: every code it emits, in every
// state it can be in, reaches a message of its own with a real text and a picture that exists.
#include <filesystem>
#include <fstream>
#include <set>

#include "../outside/printer_fixture.h"
#include "analysis_fixture.h"
#include "vtx52/rs/status_tables.h"

namespace vtx52::analyze::testing {
namespace {

namespace fs = std::filesystem;

// The SVG source, its copy beside the libraries and, when the build renders them, its PNG.
bool PictureExists(std::int32_t number) {
  const std::string name = std::to_string(number);
  const fs::path built = fs::path(VTX52_BIN_DIR) / "pictures";
  bool exists = fs::exists(fs::path(VTX52_SOURCE_DIR) / "data" / "pictures" / (name + ".svg")) &&
                fs::exists(built / (name + ".svg"));
#ifdef VTX52_PICTURES_PNG
  exists = exists && fs::exists(built / (name + ".png"));
#endif
  return exists;
}

// Checks one analysis: specific messages (no general fall-back), texts, pictures.
void ExpectShown(const Result& r, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(r.returned, 1);
  ASSERT_FALSE(r.entries.empty());
  for (const auto& e : r.entries) {
    EXPECT_NE(e.key, kGeneralKey) << "code " << e.code << " has no message of its own";
    EXPECT_GE(e.text.size(), 8u) << e.key;  // "Printing." is the shortest
    EXPECT_TRUE(PictureExists(e.picture)) << "picture " << e.picture << " of " << e.key;
  }
  EXPECT_TRUE(PictureExists(r.state)) << "state picture " << r.state;
  for (std::size_t i = 0; i < kInkImages; ++i)
    EXPECT_TRUE(r.images[i] == kNoInkImage || PictureExists(r.images[i])) << r.images[i];
}

TEST(StatusTables, EveryFaultOfTheVirtualPrinterHasItsMessage) {
  const std::vector<std::vector<std::string>> faults = {
      {"fault", "paper-out"},      {"fault", "cover-open"},     {"fault", "paper-jam"},
      {"fault", "cutter-jam"},     {"fault", "service"},        {"fault", "service", "0x0342"},
      {"fault", "reduced", "1"},   {"fault", "reduced", "2"},   {"fault", "reduced", "3"},
      {"fault", "reduced", "4"},   {"fault", "ink-low", "0"},   {"fault", "ink-low", "1"},
      {"fault", "ink-low", "2"},   {"fault", "ink-low", "3"},   {"fault", "ink-empty", "0"},
      {"fault", "ink-empty", "1"}, {"fault", "ink-empty", "2"}, {"fault", "ink-empty", "3"},
      {"fault", "ink-low", "4"},   {"fault", "ink-empty", "4"},
  };
  printer::testing::TempDir dir;
  for (const auto& words : faults) {
    printer::VirtualPrinter p(printer::testing::TestConfig(dir.path()));
    std::string error;
    ASSERT_TRUE(p.Load(error)) << error;
    bool ok = false;
    p.Control(words, 0, ok);
    ASSERT_TRUE(ok) << words[1];
    std::string what;
    for (const auto& w : words) what += w + " ";
    // Long after a restart, so that no start-up reply hides the fault.
    ExpectShown(AnalyzeText(p.StatusText(1'000'000)), what);
  }
}

TEST(StatusTables, TheMaintenanceBoxPictureShowsHowFullTheBoxIs) {
  struct Case {
    std::vector<std::string> words;
    std::int16_t image;
  };
  // A new box is empty; the picture of a full box is the one the box-full call shows.
  const Case cases[] = {{{"clear", "all"}, 109},
                        {{"ink", "4", "50"}, 162},
                        {{"fault", "ink-low", "4"}, 166},
                        {{"fault", "ink-empty", "4"}, 167}};
  printer::testing::TempDir dir;
  for (const auto& c : cases) {
    printer::VirtualPrinter p(printer::testing::TestConfig(dir.path()));
    std::string error;
    ASSERT_TRUE(p.Load(error)) << error;
    bool ok = false;
    p.Control(c.words, 0, ok);
    ASSERT_TRUE(ok) << c.words[0];
    EXPECT_EQ(AnalyzeText(p.StatusText(1'000'000)).images[4], c.image) << c.words.back();
  }
}

TEST(StatusTables, EveryStateOfTheVirtualPrinterHasItsMessage) {
  // Job states and device states as the printer's protocol lists them, and the ink tanks out
  // after a transport drain.
  for (std::uint8_t job : {0, 1, 2, 3, 5}) {
    printer::StatusFields f = Idle();
    f.job_state = job;
    ExpectShown(Analyze(f), "job state " + std::to_string(job));
  }
  for (std::uint8_t device : {2, 3, 6, 7, 8, 9}) {
    printer::StatusFields f = Idle();
    f.device_state = device;
    ExpectShown(Analyze(f), "device state " + std::to_string(device));
  }
  printer::StatusFields tanks = Idle();
  tanks.operator_calls = {0x210F};
  ExpectShown(Analyze(tanks), "tanks out");
  for (std::uint32_t state = 0; state <= 3; ++state)
    ExpectShown(Communication(state), "communication state " + std::to_string(state));
}

TEST(StatusTables, EveryPictureTheAnalysisNamesExists) {
  for (std::size_t ink = 0; ink < kInkImages; ++ink) {
    for (int level = 0; level <= 100; level += 10) {
      printer::StatusFields f = Idle();
      f.ink[ink] = static_cast<std::uint8_t>(level);
      const Result r = Analyze(f);
      EXPECT_TRUE(PictureExists(r.images[ink])) << "ink " << ink << " at " << level;
    }
  }
  for (std::int32_t picture :
       {kUnknownInkImage, std::int16_t{155}, std::int16_t{166}, std::int16_t{167},
        std::int16_t{kStateNormal}, std::int16_t{kStateError}, std::int16_t{kStateWarning},
        std::int16_t{kStateHeld}})
    EXPECT_TRUE(PictureExists(picture)) << picture;
  // Every message of the table, whether or not the printer names it today.
  const std::uint8_t* table = GetTable();
  ASSERT_NE(table, nullptr);
  std::set<std::uint32_t> keys;
  for (std::size_t i = 0; LoadLe32(table + i * kEntrySize) != 0; ++i)
    keys.insert(LoadLe32(table + i * kEntrySize));
  EXPECT_TRUE(keys.count(kGeneralKey));
}

#ifdef VTX52_PICTURES_PNG
TEST(StatusTables, TheContactSheetIsAPngOfEveryPicture) {
  const fs::path sheet = fs::path(VTX52_BIN_DIR) / "pictures" / "contact-sheet.png";
  std::ifstream in(sheet, std::ios::binary);
  ASSERT_TRUE(in) << sheet;
  std::array<unsigned char, 24> head{};
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  ASSERT_TRUE(in);
  EXPECT_EQ(std::string(head.begin() + 1, head.begin() + 4), "PNG");
  // Eleven pictures a row, 104 pixels a row of pictures, 40 for the title.
  const std::uint32_t height = LoadBe32(head.data() + 20);
  std::size_t pictures = 0;
  for (const auto& e : fs::directory_iterator(fs::path(VTX52_SOURCE_DIR) / "data" / "pictures"))
    pictures += e.path().extension() == ".svg";
  EXPECT_EQ(height, (pictures + 10) / 11 * 104 + 40);
}
#endif

TEST(StatusTables, ChecksRefuseTablesThatWouldMisleadALookup) {
  using rs::StatusTables;
  StatusTables good;
  good.messages = {{1000, 4200}, {1010, 4201}};
  good.maps[0] = {{0, 1010}, {1, 1010}};
  EXPECT_TRUE(rs::CheckStatusTables(good).empty());
  const auto round = rs::DecodeStatusTables(rs::EncodeStatusTables(good), nullptr);
  ASSERT_TRUE(round);
  EXPECT_EQ(round->maps.at(0).size(), 2u);

  StatusTables key_zero = good;
  key_zero.maps[0].push_back({2, 0});
  StatusTables twice = good;
  twice.maps[0].push_back({1, 1000});
  StatusTables dangling = good;
  dangling.maps[2] = {{7, 1234}};
  StatusTables no_general = good;
  no_general.messages.erase(no_general.messages.begin());
  for (const auto* t : {&key_zero, &twice, &dangling, &no_general})
    EXPECT_EQ(rs::CheckStatusTables(*t).size(), 1u);

  auto bytes = rs::EncodeStatusTables(good);
  std::string error;
  for (std::size_t cut : {std::size_t{0}, std::size_t{7}, std::size_t{12}, bytes.size() - 1}) {
    EXPECT_FALSE(rs::DecodeStatusTables({bytes.data(), cut}, &error)) << cut;
    EXPECT_FALSE(error.empty());
  }
  bytes.push_back(0);
  EXPECT_FALSE(rs::DecodeStatusTables(bytes, &error));
}

}  // namespace
}  // namespace vtx52::analyze::testing
