// The form file walk: a well-formed recorded job, and files that lie about their lengths.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "form/form_file.h"
#include "vtx52/bytes.h"

namespace vtx52::command {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Add(Bytes& f, std::initializer_list<std::uint8_t> b) {
  f.insert(f.end(), b);
}

// ESC, letter, 16-bit length and `data`.
void Command(Bytes& f, char letter, const Bytes& data) {
  // The length goes low byte first, so a command's data starts 4 bytes after its ESC.
  Add(f, {0x1B, static_cast<std::uint8_t>(letter), static_cast<std::uint8_t>(data.size()),
          static_cast<std::uint8_t>(data.size() >> 8)});
  f.insert(f.end(), data.begin(), data.end());
}

void PageSetup(Bytes& f, std::uint16_t number) {
  Bytes block(kPageSetupSize);
  const PageSetupView setup(block.data());
  setup.set_version(3);
  setup.set_formNumber(number);
  Command(f, 'p', block);
}

void Header(Bytes& f, const char* planes, std::uint32_t bytes) {
  // Plane letters fill the start of the 12 bytes, and the block's byte count goes big-endian at
  // offset 8.
  Bytes data(12);
  std::copy(planes, planes + std::strlen(planes), data.begin());
  StoreBe32(data.data() + 8, bytes);
  Command(f, 'u', data);
}

void Raster(Bytes& f, const Bytes& data) {
  Command(f, 'f', data);
  // Each raster is followed by a zeroed count block that the walk steps over but leaves out of
  // what it sends.
  f.resize(f.size() + kFormCountBlockBytes);
}

void End(Bytes& f, std::uint8_t type) {
  Command(f, 's', {0, 0, type, 0});
}

// Two pages, numbered 5 and 6, each with a header, a feed, a blank block and one raster block.
Bytes TwoPageForm() {
  const auto head = MakeFormHead("Label");
  Bytes f(head.begin(), head.end());
  Command(f, 'K', {2, 0, 0, 1});
  Command(f, 'b', {1});
  for (std::uint16_t n : {5, 6}) {
    PageSetup(f, n);
    Command(f, 'n', {0, 1, 0, 0});
    Header(f, "CMYK", 8);
    // The two data bytes are read big-endian, giving the 4 fed lines checked as fedLines below.
    Command(f, 'e', {0, 4, 0, 0});
    Command(f, 'E', {0, 2, 0, 0});
    // In PackBits, 0xF9 repeats 0xAA eight times, which fills the header's 8 bytes; each 0x80 is a
    // no-op that pads the data to 4 bytes.
    Raster(f, {0xF9, 0xAA, 0x80, 0x80});
    // Written by hand because the field after the letter holds 1, a count of sub-commands rather
    // than a byte length; the sub-command's big-endian length 2 covers 0xAB 0xCD.
    Add(f, {0x1B, 'm', 1, 0, 0x71, 0x04, 0, 2, 0xAB, 0xCD});
    End(f, 1);
  }
  // Type 1 ends each page and type 2 ends the job, so the walk sees three 's' commands in all.
  End(f, 2);
  return f;
}

TEST(FormWalkTest, FindsPagesAndSendsCommandsWithoutCountBlocks) {
  const Bytes f = TwoPageForm();
  const auto r = WalkForm(f);
  ASSERT_TRUE(r.walk) << r.error;
  ASSERT_EQ(r.walk->pages.size(), 2u);
  EXPECT_EQ(r.walk->pages[0].number, 5);
  EXPECT_EQ(r.walk->pages[1].number, 6);
  EXPECT_EQ(r.walk->lastNumber, 6);
  EXPECT_EQ(std::string(r.walk->pages[0].planes.data()), "CMYK");
  EXPECT_EQ(r.walk->pages[0].blockBytes, 8u);
  // Header, feed, blank blocks, raster block.
  ASSERT_EQ(r.walk->pages[0].stretches.size(), 4u);
  EXPECT_EQ(r.walk->pages[0].stretches[0].headerBytes, 8u);
  EXPECT_EQ(r.walk->pages[0].stretches[1].fedLines, 4u);
  EXPECT_EQ(r.walk->pages[0].stretches[2].blank, 2u);
  ASSERT_TRUE(r.walk->pages[0].stretches[3].block);
  EXPECT_EQ(r.walk->pages[0].stretches[3].block->size, 4u);
  std::size_t sent = 0;
  for (const auto& c : r.walk->send) {
    EXPECT_EQ(c[0], 0x1B);
    sent += c.size();
  }
  // Every command is sent except the form head and the two count blocks, one after each page's
  // raster.
  EXPECT_EQ(sent, f.size() - kFormHeadSize - 2 * kFormCountBlockBytes);
}

TEST(FormWalkTest, SignatureLowBytesAloneIdentifyAForm) {
  const auto head = MakeFormHead("x");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(head.data()), 1), "O");
  for (std::size_t i = 0; i < 4; ++i) {
    // No even-index byte may be 0 or ESC, and together the even-index bytes spell the tag checked
    // below.
    EXPECT_NE(head[2 * i], 0x00);
    EXPECT_NE(head[2 * i], 0x1B);
  }
  EXPECT_EQ(std::string({static_cast<char>(head[0]), static_cast<char>(head[2]),
                         static_cast<char>(head[4]), static_cast<char>(head[6])}),
            "OFE1");
}

// Offset of the n-th command `letter` in the walk's output, as an offset in the file.
std::size_t OffsetOf(const Bytes& f, char letter, int nth = 0) {
  const auto r = WalkForm(f);
  for (const auto& c : r.walk->send)
    if (c[1] == static_cast<std::uint8_t>(letter) && nth-- == 0)
      return static_cast<std::size_t>(c.data() - f.data());
  // Offset 0 is the form head, which never holds a command, so 0 can only mean that no match was
  // found.
  return 0;
}

struct Corruption {
  const char* name;
  std::function<void(Bytes&)> apply;
};

TEST(FormWalkTest, RefusesFilesThatLie) {
  // Each case breaks one thing in a fresh copy of the good form.
  const Corruption cases[] = {
      {"signature", [](Bytes& f) { f[0] = 'X'; }},
      {"short head", [](Bytes& f) { f.resize(40); }},
      {"count width", [](Bytes& f) { StoreLe32(f.data() + kFormWidthOffset, 5125); }},
      {"F length wraps",
       [](Bytes& f) {
         // Inserted just before the first raster, so the walk meets this header-only command
         // before any 'f'.
         const auto at = OffsetOf(f, 'f');
         const Bytes big = {0x1B, 'F', 0xF8, 0xFF, 0xFF, 0xFF, 0, 0};
         f.insert(f.begin() + static_cast<std::ptrdiff_t>(at), big.begin(), big.end());
       }},
      {"f length past the end", [](Bytes& f) { StoreLe16(&f[OffsetOf(f, 'f') + 2], 0xFFF0); }},
      {"count block cut", [](Bytes& f) { f.resize(OffsetOf(f, 'f', 1) + 8 + 100); }},
      {"short page setup", [](Bytes& f) { StoreLe16(&f[OffsetOf(f, 'p') + 2], 30); }},
      {"short raster header", [](Bytes& f) { StoreLe16(&f[OffsetOf(f, 'u') + 2], 4); }},
      {"short end", [](Bytes& f) { StoreLe16(&f[OffsetOf(f, 's') + 2], 2); }},
      {"sub-command past the end", [](Bytes& f) { StoreBe16(&f[OffsetOf(f, 'm') + 6], 0xFFFF); }},
      {"sub-command count past the end",
       [](Bytes& f) { StoreLe16(&f[OffsetOf(f, 'm') + 2], 900); }},
      {"no job end", [](Bytes& f) { f.erase(f.end() - 8, f.end()); }},
      {"zero letter before the job end", [](Bytes& f) { f[OffsetOf(f, 's', 1) + 1] = 0; }},
      {"stray byte", [](Bytes& f) { f[OffsetOf(f, 'n')] = 0x1C; }},
      {"lone ESC at the end",
       [](Bytes& f) {
         // Drops the 8-byte job end and leaves an ESC with no letter or length after it.
         f.erase(f.end() - 8, f.end());
         f.push_back(0x1B);
       }},
      {"no page",
       [](Bytes& f) {
         // A valid head followed straight by the job end, with no page at all.
         const auto head = MakeFormHead("");
         f.assign(head.begin(), head.end());
         End(f, 2);
       }},
  };
  for (const auto& c : cases) {
    Bytes f = TwoPageForm();
    c.apply(f);
    const auto r = WalkForm(f);
    EXPECT_FALSE(r.walk) << c.name;
    // A refusal must also explain itself, not just return no walk.
    EXPECT_FALSE(r.error.empty()) << c.name;
  }
}

TEST(FormWalkTest, FindCommandFollowsFraming) {
  Bytes b;
  // This spans offsets 0 to 7, so the header that follows starts at 8.
  Command(b, 'e', {'u', 'u', 0, 0});  // a 'u' inside data is not a command
  Header(b, "K", 16);
  // Offset 8 rather than 2 shows the search steps from command to command and does not scan the
  // bytes inside data.
  EXPECT_EQ(FindCommand(b, 'u'), 8u);
  EXPECT_FALSE(FindCommand(b, 'p'));
}

}  // namespace
}  // namespace vtx52::command
