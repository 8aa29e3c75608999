// The virtual printer's files (state, port file, page pictures and records) are replaced whole:
// a link planted where a writer once put its temporary file is never written through.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "page_output.h"
#include "printer_state.h"
#include "server_fixture.h"
#include "vtx52/stream/decoder.h"

namespace vtx52::printer::testing {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty string, because the insertion copies no characters.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A victim file and a link to it at `at`; true when the victim is still as it was.
class PlantedLink {
 public:
  // The victim is written first, then the link. create_symlink throws if something already exists
  // at `at`.
  PlantedLink(const fs::path& victim, const fs::path& at) : victim_(victim) {
    std::ofstream(victim) << "victim";
    fs::create_symlink(victim, at);
  }
  bool VictimUntouched() const { return Read(victim_) == "victim"; }

 private:
  fs::path victim_;
};

// The saved value is reloaded to show that the save really went to state.json and not through the
// link.
TEST(PrinterFilesTest, StateIsSavedPastALinkAtTheOldTemporaryName) {
  TempDir dir;
  const PlantedLink link(dir.path() / "victim", dir.path() / "state.json.new");
  PersistentState state;
  state.waste = 1234;
  std::string error;
  ASSERT_TRUE(SaveState(dir.path() / "state.json", state, &error)) << error;
  EXPECT_TRUE(link.VictimUntouched());
  PersistentState loaded;
  ASSERT_TRUE(LoadState(dir.path() / "state.json", loaded, error)) << error;
  EXPECT_EQ(loaded.waste, 1234u);
}

// The port file holds the listening port in decimal followed by a newline.
TEST(PrinterFilesTest, PortFileIsWrittenWithoutFollowingALink) {
  TempDir dir;
  const fs::path port_file = dir.path() / "port";
  const PlantedLink link(dir.path() / "victim", port_file.string() + ".new");
  ServerConfig sc;
  sc.port_file = port_file;
  ServedPrinter printer({}, sc);
  EXPECT_EQ(Read(port_file), std::to_string(printer.port()) + "\n");
  EXPECT_TRUE(link.VictimUntouched());
}

// The page is decoded once in strict mode and then written at scales 1 and 2. Each scale uses a
// fresh directory and job number 7.
TEST(PrinterFilesTest, PagePictureIsDrawnPastALinkAtTheOldHiddenName) {
  stream::DecodeOptions strict;
  strict.strict = true;
  const ByteVec job = Job(OnePage());
  const auto decoded = stream::DecodeAll(Bytes(job.data(), job.size()), strict);
  ASSERT_FALSE(decoded.fault) << decoded.fault->reason;
  ASSERT_EQ(decoded.pages.size(), 1u);
  for (const int scale : {1, 2}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    TempDir dir;
    const fs::path job_dir = JobDirectory(dir.path(), 7);
    fs::create_directories(job_dir);
    const PlantedLink link(dir.path() / "victim", job_dir / ".page-001.png.part");
    std::string error;
    ASSERT_TRUE(WritePage(dir.path(), 7, decoded.pages[0], scale, &error)) << error;
    EXPECT_TRUE(link.VictimUntouched());
    // A PNG file begins with one byte followed by the letters PNG, so characters 1 to 3 are
    // checked.
    EXPECT_EQ(Read(job_dir / "page-001.png").substr(1, 3), "PNG");
    const auto record = nlohmann::json::parse(Read(job_dir / "page-001.json"));
    EXPECT_EQ(record["scale"], scale);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(job_dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    // The planted link keeps its name and nothing else is left behind, so the writer used neither
    // that name nor any leftover temporary file.
    EXPECT_EQ(names,
              (std::vector<std::string>{".page-001.png.part", "page-001.json", "page-001.png"}));
  }
}

}  // namespace
}  // namespace vtx52::printer::testing
