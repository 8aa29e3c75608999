// Recording jobs into form files and printing jobs over them, checked by decoding the stream
// the printer gets.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>

#include "form/form_file.h"
#include "form_fixture.h"
#include "vtx52/bytes.h"

namespace vtx52::command::testing {
namespace {

std::vector<std::uint16_t> FormNumbers(const stream::DecodeResult& r) {
  std::vector<std::uint16_t> n;
  for (const auto& p : r.pages) n.push_back(p.setup.formNumber());
  return n;
}

TEST_F(FormTest, RecordingTwoPagesNumbersThemAndSendsNothing) {
  Record({Stripes, Square}, 5);
  const auto file = ReadAll(form_);
  ASSERT_TRUE(HasFormSignature(file));
  EXPECT_EQ(LoadLe32(file.data() + kFormWidthOffset), kFormCountColumns);
  const auto walk = WalkForm(file);
  ASSERT_TRUE(walk.walk) << walk.error;
  ASSERT_EQ(walk.walk->pages.size(), 2u);
  EXPECT_EQ(walk.walk->pages[0].number, 5);
  EXPECT_EQ(walk.walk->pages[1].number, 6);
  // What the form sends decodes as a whole job; the count blocks hold the block's dots.
  std::vector<std::uint8_t> stream;
  for (const auto& c : walk.walk->send) stream.insert(stream.end(), c.begin(), c.end());
  stream::DecodeOptions strict;
  strict.strict = true;
  const auto r = stream::DecodeAll(stream, strict);
  ASSERT_FALSE(r.fault) << r.fault->reason;
  EXPECT_EQ(FormNumbers(r), (std::vector<std::uint16_t>{5, 6}));
  std::uint64_t counted = 0;
  for (const auto& page : walk.walk->pages)
    for (const auto& s : page.stretches)
      if (s.block)
        for (std::size_t i = 0; i < kFormCountColumns; ++i)
          counted += LoadLe16(file.data() + s.block->counts + 2 * i);
  std::uint64_t dots = 0;
  for (const auto& p : r.pages)
    for (auto d : p.dots) dots += d;
  EXPECT_EQ(counted, dots);
}

TEST_F(FormTest, ReplayCyclesThroughFormPages) {
  Record({Stripes, Square}, 5);
  PrintOver(0);
  ASSERT_TRUE(PrintJob({Square, Square, Square}));
  const auto r = Decode();
  ASSERT_FALSE(r.fault) << r.fault->reason;
  // The form's own two pages, then the job's pages tied to forms 5, 6, 5.
  EXPECT_EQ(FormNumbers(r), (std::vector<std::uint16_t>{5, 6, 5, 6, 5}));
}

TEST_F(FormTest, NegativeFormIdUsesOneFormForEveryPage) {
  Record({Stripes, Square}, -7);
  PrintOver(-7);
  ASSERT_TRUE(PrintJob({Square, Square, Square}));
  const auto r = Decode();
  ASSERT_FALSE(r.fault) << r.fault->reason;
  EXPECT_EQ(FormNumbers(r), (std::vector<std::uint16_t>{65529, 65530, 65529, 65529, 65529}));
}

TEST_F(FormTest, JobHeaderWaitsUntilTheFormIsSent) {
  Record({Stripes}, 1);
  PrintOver(0);
  ASSERT_TRUE(PrintJob({Square}));
  const auto r = Decode();
  ASSERT_FALSE(r.fault) << r.fault->reason;
  std::vector<char> letters;
  for (const auto& c : r.commands)
    if (c.letter == 'K' || c.letter == 'p' || (c.letter == 's' && c.end->type == 2))
      letters.push_back(c.letter);
  EXPECT_EQ(letters, (std::vector<char>{'K', 'p', 's', 'K', 'p', 's'}));
}

TEST_F(FormTest, PageThatDoesNotFitItsFormFails) {
  Record({Stripes}, 1);
  JobShape other;
  other.top = 80;  // another printable length
  PrintOver(0, kPrint, other);
  ASSERT_EQ(ExecCommandTransform(context_, kJobStart, nullptr, nullptr), 1);
  EXPECT_EQ(ExecCommandTransform(context_, kPageStart, nullptr, nullptr), 0);
}

TEST(FormMergeTest, PlaneTable) {
  struct Case {
    const char *page, *form;
    std::optional<MergeMode> mode;
  };
  const Case cases[] = {{"K", "K", MergeMode::kSame},
                        {"K", "CMYK", MergeMode::kBlackOverCmyk},
                        {"K", "CMYKcm", MergeMode::kBlackOverSix},
                        {"CMYK", "K", MergeMode::kCmykOverBlack},
                        {"CMYK", "CMYK", MergeMode::kSame},
                        {"CMYK", "CMYKcm", std::nullopt},
                        {"CMYKcm", "K", std::nullopt},
                        {"CMYKcm", "CMYK", std::nullopt},
                        {"CMYKcm", "CMYKcm", MergeMode::kSame},
                        {"", "K", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(MergeModeFor(c.page, c.form), c.mode) << c.page << c.form;
}

TEST(FormMergeTest, PageSetupFit) {
  PageSetupBlock formBlock;
  auto& form = formBlock.raw;
  std::array<std::uint8_t, kPageSetupSize> page{};
  const auto fits = [&] { return PageFitsForm(PageSetupView(page.data()), formBlock); };
  EXPECT_TRUE(fits());
  page[0] = 0x10;  // kind codes may differ in bit 0x10 only
  EXPECT_TRUE(fits());
  page[0] = 0x01;
  EXPECT_FALSE(fits());
  page[0] = 0;
  page[9] = 1;  // printable length
  EXPECT_FALSE(fits());
  page[9] = 0;
  page[19] = 0x08;  // set in the page only: cleared in the page's copy
  EXPECT_TRUE(fits());
  EXPECT_EQ(page[19], 0);
  form[19] = 0x08;  // set in the form only
  EXPECT_FALSE(fits());
  form[19] = 0;
  form[32] = 0x08;
  EXPECT_FALSE(fits());
}

// A form whose planes cannot carry the page's: the job header and the page are held back, so
// the printer gets the form alone.
TEST_F(FormTest, IncompatiblePlanesFailBeforeThePageIsSent) {
  // The transform makes no six-plane jobs, so the form is the recorded one cut down to its
  // first page setup, a six-plane header and one blank band of six blocks.
  Record({Stripes}, 1);
  const auto recorded = ReadAll(form_);
  const auto walk = WalkForm(recorded);
  ASSERT_TRUE(walk.walk) << walk.error;
  std::vector<std::uint8_t> form(recorded.begin(), recorded.begin() + kFormHeadSize);
  const auto add = [&](std::span<const std::uint8_t> c) {
    form.insert(form.end(), c.begin(), c.end());
  };
  std::size_t i = 0;
  for (; walk.walk->send[i][1] != 'u'; ++i) add(walk.walk->send[i]);
  std::vector<std::uint8_t> header(walk.walk->send[i].begin(), walk.walk->send[i].end());
  std::copy_n("CMYKcm", 6, header.begin() + 4);
  add(header);
  add(std::vector<std::uint8_t>{0x1B, 'E', 4, 0, 0, 6, 0, 0});
  for (const auto& c : walk.walk->send)
    if (c[1] == 's') add(c);  // the page end, then the job end
  std::ofstream(form_, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(form.data()), static_cast<std::streamsize>(form.size()));
  PrintOver(0);
  ASSERT_EQ(ExecCommandTransform(context_, kJobStart, nullptr, nullptr), 1);
  const std::size_t formBytes = out_.size();
  EXPECT_FALSE(PrintPage(Square));
  EXPECT_EQ(out_.size(), formBytes);
}

// A form recorded and a job printed over it (variant 1): where the job's page has ink in a
// plane of a band, the form's ink of that plane is merged in; elsewhere the job's page is as
// it would be without the form, and the form printed at job start supplies the rest.
TEST_F(FormTest, PrintedOverAFormTheInkOfBothIsMerged) {
  Record({Stripes}, 1);
  MakeDevice({});
  ASSERT_NE(Open(), nullptr);
  const auto alone = PrintAndDecode({SquareAndBar});
  ASSERT_FALSE(alone.fault) << alone.fault->reason;

  PrintOver(0);
  ASSERT_TRUE(PrintJob({SquareAndBar}));
  const auto both = Decode();
  ASSERT_FALSE(both.fault) << both.fault->reason;
  ASSERT_EQ(both.pages.size(), 2u);
  const auto& form = both.pages[0];
  const auto& merged = both.pages[1];
  const auto& page = alone.pages[0];
  ASSERT_EQ(merged.height, page.height);
  const std::uint32_t bytes = page.line_bytes;
  std::vector<std::uint8_t> f(bytes), p(bytes), m(bytes);
  ASSERT_FALSE(page.blocks.empty());
  const std::uint32_t top = page.blocks.front().line;  // below the top margin feed
  bool sawMerge = false;
  for (int plane = 0; plane < 4; ++plane) {
    for (std::uint32_t band = 0; top + band * 16 < page.height; ++band) {
      const std::uint32_t first = top + band * 16;
      const std::uint32_t end = std::min(first + 16, page.height);
      bool ink = false;
      for (std::uint32_t y = first; y < end; ++y) {
        page.Row(plane, y, p);
        ink = ink || std::any_of(p.begin(), p.end(), [](auto b) { return b != 0; });
      }
      for (std::uint32_t y = first; y < end; ++y) {
        form.Row(plane, y, f);
        page.Row(plane, y, p);
        merged.Row(plane, y, m);
        for (std::uint32_t i = 0; i < bytes; ++i) {
          const std::uint8_t want = ink ? (p[i] | f[i]) : p[i];
          ASSERT_EQ(m[i], want) << "plane " << plane << " line " << y << " byte " << i;
          sawMerge = sawMerge || (m[i] != p[i]);
        }
      }
    }
  }
  EXPECT_TRUE(sawMerge);
}

// Variant 2: the form shows only where the page is white, in every plane of every band.
TEST_F(FormTest, VariantTwoMasksTheFormWhereThePageHasInk) {
  Record({[](std::uint32_t dot, std::uint32_t line) {
           return dot >= 195 && dot < 215 ? 0x000000 : Stripes(dot, line);
         }},
         1);
  MakeDevice({});
  ASSERT_NE(Open(), nullptr);
  const auto alone = PrintAndDecode({SquareAndBar});

  MakeDevice({});
  Overlay(kPrint, 0, form_, 2);
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(PrintJob({SquareAndBar}));
  const auto both = Decode();
  ASSERT_FALSE(both.fault) << both.fault->reason;
  ASSERT_EQ(both.pages.size(), 2u);
  const auto& page = alone.pages[0];
  const std::uint32_t bytes = page.line_bytes;
  ASSERT_FALSE(page.blocks.empty());
  const std::uint32_t top = page.blocks.front().line;
  std::vector<std::uint8_t> f(bytes), p(bytes), m(bytes);
  bool masked = false;
  for (int plane = 0; plane < 4; ++plane) {
    for (std::uint32_t y = top; y < page.height; ++y) {
      both.pages[0].Row(plane, y, f);
      page.Row(plane, y, p);
      both.pages[1].Row(plane, y, m);
      for (std::uint32_t dot = 0; dot < bytes * 8; ++dot) {
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (dot % 8));
        const bool ink = y - top < 40 && SquareAndBar(dot, y - top) != 0xFFFFFF;
        const bool want = (p[dot / 8] & bit) || ((f[dot / 8] & bit) && !ink);
        ASSERT_EQ((m[dot / 8] & bit) != 0, want)
            << "plane " << plane << " line " << y << " dot " << dot;
        masked = masked || ((f[dot / 8] & bit) && ink && !(p[dot / 8] & bit));
      }
    }
  }
  EXPECT_TRUE(masked);
}

struct BadFile {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> apply;
};

// A file that lies is refused at job start: nothing is sent and, with delete-after-read, the
// file is kept.
TEST_F(FormTest, CorruptedFormIsRefusedAndKept) {
  Record({Stripes}, 1);
  const auto good = ReadAll(form_);
  const auto walk = WalkForm(good);
  ASSERT_TRUE(walk.walk) << walk.error;
  // The offset of the first command `letter` the form sends.
  const auto at = [&](char letter) {
    for (const auto& c : walk.walk->send)
      if (c[1] == letter) return static_cast<std::size_t>(c.data() - good.data());
    ADD_FAILURE() << "the form has no '" << letter << "' command";
    return std::size_t{0};
  };
  const BadFile cases[] = {
      {"not a form", [](auto& f) { f.assign(200, 'A'); }},
      {"cut short", [](auto& f) { f.resize(f.size() / 2); }},
      {"raster length past the end",
       [](auto& f) {
         for (std::size_t i = kFormHeadSize; i + 1 < f.size(); ++i)
           if (f[i] == 0x1B && f[i + 1] == 'f') {
             StoreLe16(&f[i + 2], 0xFFFF);
             break;
           }
       }},
      {"empty", [](auto& f) { f.clear(); }},
      // Lengths intact, commands the printer refuses.
      {"command letter changed", [&](auto& f) { f[at('n') + 1] = 0x55; }},
      {"unknown plane order", [&](auto& f) { f[at('u') + 4] = 'Z'; }},
      {"raster that does not fill its block", [&](auto& f) { f[at('f') + 4] ^= 0x7F; }},
      {"page end of an unknown type", [&](auto& f) { f[at('s') + 6] = 7; }},
  };
  for (const auto& c : cases) {
    auto bytes = good;
    c.apply(bytes);
    std::ofstream(form_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    out_.clear();
    PrintOver(0, kPrint | 0x10);
    EXPECT_EQ(ExecCommandTransform(context_, kJobStart, nullptr, nullptr), 0) << c.name;
    EXPECT_TRUE(out_.empty()) << c.name;
    EXPECT_TRUE(std::filesystem::exists(form_)) << c.name;
    CloseCommandTransform(context_);
    context_ = nullptr;
  }
}

// A form path naming a pipe must not leave the job waiting for a writer that never comes.
TEST_F(FormTest, PipeAsFormIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(form_.c_str(), 0600), 0);
  PrintOver(0);
  auto start = std::async(std::launch::async, [this] {
    return ExecCommandTransform(context_, kJobStart, nullptr, nullptr);
  });
  const bool answered = start.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!answered) ::close(::open(form_.c_str(), O_WRONLY | O_NONBLOCK));  // let it go on
  EXPECT_TRUE(answered);
  EXPECT_EQ(start.get(), 0);
  EXPECT_TRUE(out_.empty());
}

TEST_F(FormTest, DeleteAfterReadOnlyAfterAGoodWalk) {
  Record({Stripes}, 1);
  PrintOver(0, kPrint | 0x10);
  ASSERT_EQ(ExecCommandTransform(context_, kJobStart, nullptr, nullptr), 1);
  EXPECT_FALSE(std::filesystem::exists(form_));
}

TEST_F(FormTest, RecordingRefusesUnsafeTargetsAndKeepsThem) {
  const auto dir = dir_;
  std::ofstream(dir / "notes.ofe") << "my notes";
  std::filesystem::create_symlink(dir / "notes.ofe", dir / "link.ofe");
  for (const auto& target : {dir / "notes.ofe", dir / "link.ofe", dir / "form.txt"}) {
    MakeDevice({});
    Overlay(kRecord, 1, target);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(ExecCommandTransform(context_, kJobStart, nullptr, nullptr), 0) << target;
    CloseCommandTransform(context_);
    context_ = nullptr;
  }
  EXPECT_EQ(ReadAll(dir / "notes.ofe").size(), 8u);
  EXPECT_FALSE(std::filesystem::exists(dir / "form.txt"));
}

// A recorded form gets the permissions of any file the user creates, and a replaced form keeps
// its own, so a form shared with others stays readable by them.
TEST_F(FormTest, RecordedFormHasTheUsualPermissions) {
  struct UmaskGuard {
    mode_t before = ::umask(022);
    ~UmaskGuard() { ::umask(before); }
  } guard;
  Record({Stripes}, 1);
  struct stat st {};
  ASSERT_EQ(::stat(form_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::chmod(form_.c_str(), 0640), 0);
  Record({Square}, 1);
  ASSERT_EQ(::stat(form_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FormTest, FailedRecordingKeepsThePreviousForm) {
  Record({Stripes}, 1);
  const auto before = ReadAll(form_);
  MakeDevice({});
  Overlay(kRecord, 9, form_);
  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(ExecCommandTransform(context_, kJobStart, nullptr, nullptr), 1);
  ASSERT_TRUE(PrintPage(Square));
  CloseCommandTransform(context_);  // no job end: the recording is abandoned
  context_ = nullptr;
  EXPECT_EQ(ReadAll(form_), before);
  // No temporary file named after the form is left beside it.
  for (const auto& e : std::filesystem::directory_iterator(form_.parent_path())) {
    if (e.path() == form_) continue;
    EXPECT_EQ(e.path().filename().string().find(form_.filename().string()), std::string::npos)
        << e.path();
  }
}

}  // namespace
}  // namespace vtx52::command::testing
