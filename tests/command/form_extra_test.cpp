// Forms that add planes to the page's stream, checked by decoding it strictly: the page mask of
// operation 3, a black page over a colour form, and a colour page over a black form.
#include <algorithm>

#include "dot_count.h"
#include "form/form_file.h"
#include "form_fixture.h"
#include "page_buffers.h"
#include "vtx52/bytes.h"
#include "vtx52/packbits.h"

namespace vtx52::command::testing {
namespace {

// A page of 16-line bands drawn from `bands`, one letter a band: 'C' cyan only (its black plane
// is blank), 'K' a black square, 'W' white.
PageImage Bands(std::string bands) {
  return [bands](std::uint32_t dot, std::uint32_t line) -> std::uint32_t {
    const char kind = line / 16 < bands.size() ? bands[line / 16] : 'W';
    const std::uint32_t y = line % 16;
    if (kind == 'C' && y >= 2 && y < 8 && dot < 64) return 0x00FFFF;
    if (kind == 'K' && y >= 4 && y < 13 && dot >= 128 && dot < 160) return 0x000000;
    return 0xFFFFFF;
  };
}

// The monochrome surface takes non-zero as black.
PageImage MonoOf(PageImage image) {
  return [image](std::uint32_t dot, std::uint32_t line) {
    return image(dot, line) != 0xFFFFFF ? 1u : 0u;
  };
}

bool Bit(const std::vector<std::uint8_t>& row, std::uint32_t dot) {
  return (row[dot / 8] & (0x80 >> (dot % 8))) != 0;
}

struct MaskCase {
  const char* name;
  const char* bands;
  JobShape shape;
  std::uint32_t rasterSkip, blockSkip;
  std::int32_t variant;
  bool mask;
};

// Operation 3 leaves the merge to the printer: the page goes as it is, and with variant 2 its
// mask follows the inks of every band as one more plane (types 2, 4, 6), also where the band's
// last ink plane is blank and in the last band.
TEST_F(FormTest, OperationThreeSendsThePageMaskAfterTheInks) {
  JobShape mono;
  mono.mono = true;
  mono.planeCount = 1;
  JobShape landscape;
  landscape.portrait = false;
  // The bands cover: a blank black plane whose mask waits for the next band, a feed, or the
  // next band's header; a black plane that carries the mask right after it; the last band.
  const MaskCase cases[] = {
      {"colour", "CKW", {}, 1, 1, 2, true},
      {"colour, fed", "CWC", {}, 1, 1, 2, true},
      {"colour, last band", "KCC", {}, 1, 1, 2, true},
      {"monochrome", "KWK", mono, 1, 1, 2, true},
      {"landscape", "CWC", landscape, 1, 1, 2, true},
      {"every block sent", "CKW", {}, 1, 0, 2, true},
      {"no white band skip", "CWC", {}, 0, 1, 2, true},
      {"variant 1 sends no mask", "CKW", {}, 1, 1, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetDword("APGD_BRASTERSKIPFLAG", c.rasterSkip);
    SetDword("APGD_BBLOCKSKIPFLAG", c.blockSkip);
    const PageImage drawn = Bands(c.bands);
    const PageImage image = c.shape.mono ? MonoOf(drawn) : drawn;
    MakeDevice(c.shape);
    ASSERT_NE(Open(), nullptr);
    const auto alone = PrintAndDecode({image});
    ASSERT_FALSE(alone.fault) << alone.fault->reason;

    Record({c.shape.mono ? MonoOf(Stripes) : PageImage(Stripes)}, 1, c.shape);
    MakeDevice(c.shape);
    Overlay(0x80000003u, 0, form_, c.variant);
    ASSERT_NE(Open(), nullptr);
    const auto both = PrintAndDecode({image});
    ASSERT_FALSE(both.fault) << both.fault->reason << " at " << both.fault->offset;
    ASSERT_EQ(both.pages.size(), 2u);
    const auto& page = both.pages[1];
    const auto& plain = alone.pages[0];
    EXPECT_FALSE(both.pages[0].mask_plane);
    EXPECT_EQ(page.mask_plane, c.mask);
    ASSERT_EQ(page.ink_planes, plain.ink_planes);
    ASSERT_EQ(page.height, plain.height);
    ASSERT_FALSE(plain.blocks.empty());  // every case has ink in its first band
    const std::uint32_t top = plain.blocks.front().line;
    std::vector<std::uint8_t> row(page.line_bytes), want(page.line_bytes);
    for (std::uint32_t y = 0; y < page.height; ++y) {
      for (int plane = 0; plane < page.ink_planes; ++plane) {
        page.Row(plane, y, row);
        plain.Row(plane, y, want);
        ASSERT_EQ(row, want) << "plane " << plane << " line " << y;
      }
      if (!c.mask) continue;
      page.Row(page.ink_planes, y, row);
      for (std::uint32_t dot = 0; dot < page.width(); ++dot) {
        const bool ink = y >= top && y - top < c.shape.extent && dot < c.shape.lineWidth &&
                         drawn(dot, y - top) != 0xFFFFFF;
        ASSERT_EQ(Bit(row, dot), ink) << "mask line " << y << " dot " << dot;
      }
    }
  }
}

// A six-ink form made from a recorded four-colour one: its job header, page setup and margin
// feeds, and `extent` lines of 16-line bands in which ink plane p has a bar of its own (black
// not in the last band, so a page block there can be blank with light inks after it) and, on
// every third line, ink under the middle of the page.
std::vector<std::uint8_t> SixInkForm(const std::vector<std::uint8_t>& recorded,
                                     std::uint32_t extent, std::uint32_t leftOffset) {
  const auto walk = WalkForm(recorded);
  if (!walk.walk) return {};
  std::vector<std::uint8_t> f(recorded.begin(), recorded.begin() + kFormHeadSize);
  const auto command = [&f](char letter, std::vector<std::uint8_t> data) {
    f.insert(f.end(),
             {0x1B, static_cast<std::uint8_t>(letter), static_cast<std::uint8_t>(data.size()),
              static_cast<std::uint8_t>(data.size() >> 8)});
    f.insert(f.end(), data.begin(), data.end());
  };
  const auto header = [&command](std::uint32_t bytes) {
    std::vector<std::uint8_t> data = {'C', 'M', 'Y', 'K', 'c', 'm', 0, 0, 0, 0, 0, 0};
    StoreBe32(data.data() + 8, bytes);
    command('u', data);
  };
  std::uint32_t lineBytes = 0, top = 0, bottom = 0;  // the margin feeds of the recorded page
  for (const auto& c : walk.walk->send) {
    if (c[1] == 'e') bottom = LoadBe16(c.data() + 4);
    if (c[1] == 'K' || c[1] == 'b' || c[1] == 'p' || c[1] == 'n')
      f.insert(f.end(), c.begin(), c.end());
    if (c[1] == 'p') lineBytes = LoadBe16(c.data() + 4 + 18);
    if (c[1] == 'e' && top == 0) top = LoadBe16(c.data() + 4);
  }
  header(lineBytes * top);
  command('e', {static_cast<std::uint8_t>(top >> 8), static_cast<std::uint8_t>(top), 0, 0});
  for (std::uint32_t start = 0; start < extent; start += 16) {
    const std::uint32_t lines = std::min<std::uint32_t>(16, extent - start);
    if (start == 0 || lines != 16) header(lineBytes * lines);
    for (std::uint32_t plane = 0; plane < 6; ++plane) {
      std::vector<std::uint8_t> bits(std::size_t{lineBytes} * lines);
      for (std::uint32_t y = 0; y < lines; ++y) {
        std::uint8_t* row = bits.data() + std::size_t{y} * lineBytes;
        if (plane == 3 && start + 16 >= extent) break;
        std::fill_n(row + 4 * plane, 2, 0xFF);
        if ((start + y + plane) % 3 == 0) std::fill_n(row + 15, 6, 0xFF);
      }
      std::vector<std::uint8_t> packed;
      PackBitsEncodeAppend(bits, packed);
      packed.resize((packed.size() + 3) / 4 * 4, 0x80);
      command('f', packed);
      std::vector<std::uint32_t> counts(kFormCountColumns);
      CountDots(bits, lineBytes, lines, leftOffset, counts);
      for (const std::uint32_t n : counts)
        f.insert(f.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)});
    }
  }
  header(lineBytes * bottom);
  command('e', {static_cast<std::uint8_t>(bottom >> 8), static_cast<std::uint8_t>(bottom), 0, 0});
  command('s', {0, 0, 1, 0});
  command('s', {0, 0, 2, 0});
  return f;
}

struct BlackPageCase {
  const char* name;
  bool sixInks;
  std::uint32_t rasterSkip;
  std::int32_t variant;
};

// A black page over a colour form, variant 2: the stream takes the form's inks, its colour
// blocks masked by the page sent around the page's black block (light inks after it), and a
// white band stays fed unless white bands are not skipped.
TEST_F(FormTest, BlackPageOverAColourFormCarriesTheFormsColourBlocks) {
  const auto rainbow = [](std::uint32_t dot, std::uint32_t line) -> std::uint32_t {
    static constexpr std::uint32_t kColours[] = {0x00FFFF, 0xFF00FF, 0xFFFF00, 0x000000};
    return kColours[(dot / 16 + line / 4) % 4];
  };
  const BlackPageCase cases[] = {{"four inks", false, 1, 2},
                                 {"six inks", true, 1, 2},
                                 {"six inks, white bands converted", true, 0, 2},
                                 {"four inks, variant 1", false, 1, 1},
                                 {"six inks, variant 1", true, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetDword("APGD_BRASTERSKIPFLAG", c.rasterSkip);
    Record({rainbow}, 1);
    if (c.sixInks) {
      const auto six =
          SixInkForm(ReadAll(form_), 40, PlaneLeftOffset(settings(), settings().paper()));
      ASSERT_FALSE(six.empty());
      std::ofstream(form_, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(six.data()),
                 static_cast<std::streamsize>(six.size()));
    }
    JobShape mono;
    mono.mono = true;
    mono.planeCount = 1;
    MakeDevice(mono);
    Overlay(kPrint, 0, form_, c.variant);
    ASSERT_NE(Open(), nullptr);
    const auto both = PrintAndDecode({MonoOf(Square)});
    ASSERT_FALSE(both.fault) << both.fault->reason << " at " << both.fault->offset;
    ASSERT_EQ(both.pages.size(), 2u);
    const auto& form = both.pages[0];
    const auto& page = both.pages[1];
    const int inks = c.sixInks ? 6 : 4;
    EXPECT_EQ(page.plane_text, c.sixInks ? "CMYKcm" : "CMYK");
    EXPECT_FALSE(page.mask_plane);
    ASSERT_EQ(page.height, form.height);
    ASSERT_FALSE(form.blocks.empty());
    const std::uint32_t top = form.blocks.front().line;
    // Lines of the bands sent: the third band is white.
    const std::uint32_t sent = c.rasterSkip != 0 ? 32 : 40;
    std::vector<std::uint8_t> f(page.line_bytes), m(page.line_bytes);
    bool masked = false;
    for (int plane = 0; plane < inks; ++plane) {
      // What the page's dot counts hold: its own dots, and in variant 1 the dots of the form's
      // colour blocks left blank for the printer's copy of the form.
      std::vector<std::uint32_t> counts(page.width());
      for (std::uint32_t y = 0; y < page.height; ++y) {
        form.Row(plane, y, f);
        page.Row(plane, y, m);
        const bool inBand = y >= top && y < top + sent;
        for (std::uint32_t dot = 0; dot < page.width(); ++dot) {
          const bool ink = y >= top && y - top < 40 && Square(dot, y - top) != 0xFFFFFF;
          const bool want = inBand && (plane == 3 ? ink || (Bit(f, dot) && (c.variant == 1 || !ink))
                                                  : c.variant == 2 && Bit(f, dot) && !ink);
          ASSERT_EQ(Bit(m, dot), want) << "plane " << plane << " line " << y << " dot " << dot;
          masked = masked || (Bit(f, dot) && ink && plane != 3);
          const bool counted = plane != 3 && c.variant == 1 ? inBand && Bit(f, dot) : want;
          counts[dot] += counted ? 1 : 0;
        }
      }
      // The peak table has a row for each ink the page now carries.
      ASSERT_TRUE(page.peaks);
      const std::uint16_t n = page.peaks->blocks;
      const auto row = page.peaks->values.begin() + plane * n;
      EXPECT_EQ(*std::max_element(row, row + n), *std::max_element(counts.begin(), counts.end()))
          << "plane " << plane;
    }
    EXPECT_TRUE(masked);
  }
}

// A colour page over a black form: the form's only plane carries the page's black, merged into
// a black block with ink (variant 1) or wherever the page is white (variant 2); the colour
// planes stay the page's own.
TEST_F(FormTest, ColourPageOverABlackFormTakesItIntoItsBlack) {
  for (const bool portrait : {true, false})
    for (const std::int32_t variant : {1, 2}) {
      SCOPED_TRACE(std::string(portrait ? "portrait" : "landscape") + ", variant " +
                   std::to_string(variant));
      JobShape colour;
      colour.portrait = portrait;
      JobShape mono = colour;
      mono.mono = true;
      mono.planeCount = 1;
      MakeDevice(colour);
      ASSERT_NE(Open(), nullptr);
      const auto alone = PrintAndDecode({SquareAndBar});
      Record({MonoOf(Bands("KKK"))}, 1, mono);
      MakeDevice(colour);
      Overlay(kPrint, 0, form_, variant);
      ASSERT_NE(Open(), nullptr);
      const auto both = PrintAndDecode({SquareAndBar});
      ASSERT_FALSE(both.fault) << both.fault->reason;
      ASSERT_EQ(both.pages.size(), 2u);
      const auto& form = both.pages[0];
      const auto& page = both.pages[1];
      const auto& plain = alone.pages[0];
      EXPECT_EQ(page.plane_text, "CMYK");
      ASSERT_FALSE(plain.blocks.empty());
      const std::uint32_t top = plain.blocks.front().line;
      std::vector<std::uint8_t> f(page.line_bytes), p(page.line_bytes), m(page.line_bytes);
      bool merged = false;
      for (int plane = 0; plane < 4; ++plane) {
        for (std::uint32_t y = top; y < top + 40; ++y) {
          const std::uint32_t band = (y - top) / 16;
          bool blackInBand = false;  // the page's own black block of this band has ink
          for (std::uint32_t b = top + 16 * band; b < std::min(top + 16 * band + 16, top + 40);
               ++b) {
            plain.Row(3, b, p);
            blackInBand = blackInBand || std::any_of(p.begin(), p.end(), [](auto v) { return v; });
          }
          form.Row(0, y, f);
          plain.Row(plane, y, p);
          page.Row(plane, y, m);
          for (std::uint32_t dot = 0; dot < page.width(); ++dot) {
            const bool ink = SquareAndBar(dot, y - top) != 0xFFFFFF;
            const bool form_shows = variant == 1 ? blackInBand : !ink;
            const bool want = Bit(p, dot) || (plane == 3 && form_shows && Bit(f, dot));
            ASSERT_EQ(Bit(m, dot), want) << "plane " << plane << " line " << y << " dot " << dot;
            merged = merged || (Bit(m, dot) && !Bit(p, dot));
          }
        }
      }
      EXPECT_TRUE(merged);
    }
}

}  // namespace
}  // namespace vtx52::command::testing
