// The printer command builders of libvtx52di against hand-checked bytes.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "esc_fixture.h"
#include "vtx52/difm_esc.h"
#include "vtx52/records.h"

namespace vtx52::esc_test {
namespace {

using V = std::vector<std::uint8_t>;
// One builder call into (capacity, buffer, length).
using Call = std::function<std::int32_t(DifmHandle, std::uint32_t, std::uint8_t*, std::uint32_t*)>;

// The buffer has 16 spare bytes past the capacity. The length starts at 0xDEAD, so a success that
// never sets it shows up as a wrong-sized result rather than an empty one.
std::optional<V> Build(DifmHandle h, const Call& call, std::uint32_t capacity = 4096) {
  V buf(capacity + 16, 0xEE);
  std::uint32_t length = 0xDEAD;
  if (!call(h, capacity, buf.data(), &length)) return std::nullopt;
  buf.resize(length);
  return buf;
}

struct Case {
  const char* name;
  Call call;
  std::optional<V> bytes;  // nullopt: the builder must fail
};

// Each helper binds one builder and its parameters into a Call. Arguments are captured by value,
// so Z's pointer to kind points into the lambda's own copy, and M and P keep their own vectors
// alive.
Call K() {
  return [](auto h, auto c, auto b, auto l) { return DifmGetEsc_K(h, c, b, l); };
}
Call B(std::uint32_t v) {
  return [v](auto h, auto c, auto b, auto l) { return DifmGetEsc_b(h, c, b, l, v); };
}
Call C(std::uint32_t v) {
  return [v](auto h, auto c, auto b, auto l) { return DifmGetEsc_c(h, c, b, l, v); };
}
Call N(std::uint16_t v) {
  return [v](auto h, auto c, auto b, auto l) { return DifmGetEsc_n(h, c, b, l, v); };
}
Call Feed(std::uint16_t v) {
  return [v](auto h, auto c, auto b, auto l) { return DifmGetEsc_e(h, c, b, l, v); };
}
Call Blank(std::uint16_t v) {
  return [v](auto h, auto c, auto b, auto l) { return DifmGetEsc_E(h, c, b, l, v); };
}
Call U(std::uint32_t count, std::uint32_t type) {
  return [=](auto h, auto c, auto b, auto l) { return DifmGetEsc_u(h, c, b, l, count, type); };
}
Call F16(std::uint16_t v) {
  return [v](auto h, auto c, auto b, auto l) { return DifmGetEsc_f(h, c, b, l, v); };
}
Call F32(std::uint32_t v) {
  return [v](auto h, auto c, auto b, auto l) { return DifmGetEsc_F(h, c, b, l, v); };
}
Call S(std::uint16_t value, std::uint32_t type) {
  return [=](auto h, auto c, auto b, auto l) { return DifmGetEsc_s(h, c, b, l, value, type); };
}
Call Z(std::uint8_t kind) {
  return [kind](auto h, auto c, auto b, auto l) { return DifmGetEsc_z(h, c, b, l, &kind); };
}
Call M(const V& block) {
  return [block](auto h, auto c, auto b, auto l) { return DifmGetEsc_m(h, c, b, l, block.data()); };
}
Call P(const V& devmode) {
  return [devmode](auto h, auto c, auto b, auto l) {
    return DifmGetEsc_p(h, c, b, l, devmode.data());
  };
}

// Each field follows its own byte order. Copies and feed put their 16-bit value high byte first,
// then two zeros. The 16-bit raster data length is little-endian with no length field. The 32-bit
// one is little-endian followed by 0, 0. The ends put the value high byte first, then the type.
TEST(Builders, AppendTheirParametersToTheTemplate) {
  Templates t;
  ASSERT_NE(t.handle(), nullptr);
  const Case cases[] = {
      {"job header", K(), V{0x1B, 'K', 4, 0, 2, 0, 0, 1}},
      {"compression off", B(0), V{0x1B, 'b', 1, 0, 0}},
      {"compression on", B(1), V{0x1B, 'b', 1, 0, 1}},
      {"compression 2", B(2), std::nullopt},
      {"operation 0", C(0), V{0x1B, 'c', 2, 0, 0x10, 0}},
      {"operation 13", C(13), V{0x1B, 'c', 2, 0, 0x13, 0}},
      {"operation 3", C(3), std::nullopt},
      {"operation 6", C(6), std::nullopt},
      {"operation 14", C(14), std::nullopt},
      {"copies 3", N(3), V{0x1B, 'n', 4, 0, 0x00, 0x03, 0x00, 0x00}},
      {"feed", Feed(0x1234), V{0x1B, 'e', 4, 0, 0x12, 0x34, 0, 0}},
      {"blank blocks", Blank(0xFFFF), V{0x1B, 'E', 4, 0, 0xFF, 0xFF, 0, 0}},
      {"raster header type 1", U(0x01020304, 1),
       V{0x1B, 'u', 12, 0, 'K', 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}},
      {"raster header type 4", U(640, 4),
       V{0x1B, 'u', 13, 0, 'C', 'M', 'Y', 'K', 0, 0, 0, 0, 1, 0, 0, 2, 0x80}},
      {"raster header type 5", U(8, 5),
       V{0x1B, 'u', 12, 0, 'C', 'M', 'Y', 'K', 'c', 'm', 0, 0, 0, 0, 0, 8}},
      {"raster header type 0", U(8, 0), std::nullopt},
      {"raster header type 7", U(8, 7), std::nullopt},
      {"raster data, 16 bits", F16(0x1234), V{0x1B, 'f', 0x34, 0x12}},
      {"raster data, 32 bits", F32(0x01020304), V{0x1B, 'F', 4, 3, 2, 1, 0, 0}},
      {"page end, value 0", S(0, 1), V{0x1B, 's', 4, 0, 0, 0, 1, 0}},
      {"job end, value", S(0x0102, 2), V{0x1B, 's', 4, 0, 1, 2, 2, 0}},
      {"end of type 3", S(1, 3), std::nullopt},
      {"utility print kind 2", Z(2), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Build(t.handle(), c.call), c.bytes) << c.name;
}

TEST(Builders, StampTheUtilityPrintWithTheLocalDateAndTime) {
  Templates t;
  // The stamp is taken before and after the build, so a minute boundary crossed during the call
  // still matches one of them.
  auto digits = [] {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char s[16];
    std::strftime(s, sizeof s, "%Y%m%d%H%M", &tm);
    return std::string(s);
  };
  const std::string before = digits();
  const auto z = Build(t.handle(), Z(10));
  const std::string after = digits();
  ASSERT_TRUE(z);
  // The length field 23 covers the kind byte, 12 stamp digits and 10 zero bytes.
  ASSERT_EQ(z->size(), 5u + 22);
  EXPECT_EQ(V(z->begin(), z->begin() + 5), (V{0x1B, 'z', 23, 0, 10}));
  const std::string stamp(z->begin() + 5, z->begin() + 17);
  EXPECT_TRUE(stamp == before || stamp == after) << stamp;
  EXPECT_EQ(V(z->begin() + 17, z->end()), V(10, 0));
  // Null length and kind pointers make the builder return 0.
  const std::int32_t r = DifmGetEsc_z(t.handle(), 100, V(100).data(), nullptr, nullptr);
  EXPECT_EQ(r, 0);
}

// Every builder, one byte short: nothing written, the size needed reported.
TEST(Builders, ReportTheSizeNeededAndWriteNothingWhenShortOfRoom) {
  Templates t;
  const Call calls[] = {
      K(), B(1), C(2), N(1), Feed(1), Blank(1), U(4, 6), F16(9), F32(9), S(0, 2), Z(0), M([] {
        V b(128, 0);
        b[0] = 1;
        b[56] = 1;
        return b;
      }())};
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    const auto whole = Build(t.handle(), calls[i]);
    ASSERT_TRUE(whole) << i;
    V buf(whole->size() + 8, 0xEE);
    std::uint32_t length = 0;
    const auto cap = static_cast<std::uint32_t>(whole->size() - 1);
    // The capacity is one byte short, so the call must fail yet report the full size.
    EXPECT_EQ(calls[i](t.handle(), cap, buf.data(), &length), 0) << i;
    EXPECT_EQ(length, whole->size()) << i;
    // The untouched 0xEE buffer shows nothing was written, not even a partial header.
    EXPECT_EQ(buf, V(whole->size() + 8, 0xEE)) << i;
    EXPECT_EQ(calls[i](t.handle(), 0, nullptr, &length), 0) << i;  // a size query
    EXPECT_EQ(length, whole->size()) << i;
  }
}

// Each case starts from the product templates and replaces or erases one template id. The builder
// that uses it must then fail and reset the length from 77 to 0.
TEST(Builders, RefuseTemplatesThatCannotHoldTheirParameters) {
  struct Bad {
    const char* name;
    std::uint32_t id;
    std::optional<Buffer> tmpl;  // nullopt: missing
    Call call;
  };
  // Page setup template 6017 must declare exactly 40 bytes and carry no data, so both 39 and 41
  // are rejected. Template 7018 declares 3 bytes, where its sub-command data is 4 bytes.
  const Bad cases[] = {
      {"missing job header", 6000, std::nullopt, K()},
      {"end of 4 bytes", 6013, Esc('s', {0, 0}), S(5, 1)},
      {"end with the other type", 6013, Esc('s', {4, 0, 0, 0, 2, 0}), S(5, 1)},
      {"raster header of 6 bytes", 6006, Esc('u', {2, 0, 'K', 0}), U(4, 1)},
      {"page setup of 39", 6017, Esc('p', {39, 0}), P(V(1384, 0))},
      {"page setup with data", 6017, Esc('p', {41, 0, 0}), P(V(1384, 0))},
      {"copies of another letter", 6020, Esc('N', {4, 0}), N(1)},
      {"copies with a wrong length", 6020, Esc('n', {2, 0}), N(1)},
      {"raster data with a length", 6010, Esc('f', {0, 0}), F16(1)},
      {"sub-command without its length", 7014, Buffer{0x71, 0x0E}, M([] {
         V b(128, 0);
         b[0] = 1;
         b[56] = 1;
         return b;
       }())},
      {"sub-command with a wrong length", 7018, Buffer{0x71, 0x12, 0, 3}, M([] {
         V b(128, 0);
         b[0] = 1;
         b[112] = 43;
         return b;
       }())},
  };
  for (const auto& c : cases) {
    auto templates = ProductTemplates();
    if (c.tmpl) {
      templates[c.id] = *c.tmpl;
    } else {
      templates.erase(c.id);
    }
    Templates t(templates);
    ASSERT_NE(t.handle(), nullptr) << c.name;
    V buf(4096, 0xEE);
    std::uint32_t length = 77;
    EXPECT_EQ(c.call(t.handle(), 4096, buf.data(), &length), 0) << c.name;
    EXPECT_EQ(length, 0u) << c.name;
  }
  V buf(64);
  std::uint32_t length = 5;
  // A null handle fails the same way, with the length reset to 0.
  EXPECT_EQ(DifmGetEsc_K(nullptr, 64, buf.data(), &length), 0);
  EXPECT_EQ(length, 0u);
}

}  // namespace
}  // namespace vtx52::esc_test
