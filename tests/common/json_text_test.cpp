/*
 * Checks that text bound for JSON keeps every well-formed UTF-8 sequence and turns each other byte
 * into a four-character backslash-x escape. This covers stray bytes, cut sequences, overlong
 * forms, surrogates and code points past U+10FFFF. IsUtf8 must agree with the escaping: it is true
 * exactly when escaping changes nothing. DumpJson applies the escaping to string values and object
 * keys alike, and for well-formed input yields the library's own dump.
 */
#include "vtx52/json_text.h"

#include <gtest/gtest.h>

namespace vtx52 {
namespace {

struct EscapeCase {
  const char* name;
  std::string text;
  std::string escaped;
};

TEST(JsonText, EscapesOnlyBytesThatAreNotUtf8) {
  const EscapeCase cases[] = {
      {"plain ASCII", "Label 4x6", "Label 4x6"},
      {"two, three, four-byte forms", "4\xC3\x97 \xE2\x82\xAC \xF0\x9F\x8F\xB7",
       "4\xC3\x97 \xE2\x82\xAC \xF0\x9F\x8F\xB7"},
      {"stray bytes", "\xFF\xFE\x80\xC3", "\\xFF\\xFE\\x80\\xC3"},
      {"byte after a cut sequence", "a\xE2\x82z", "a\\xE2\\x82z"},
      {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"overlong three-byte", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
      {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"NUL stays", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeNonUtf8(c.text), c.escaped) << c.name;
    EXPECT_EQ(IsUtf8(c.text), c.text == c.escaped) << c.name;
  }
}

TEST(JsonText, DumpWritesStringsAndKeysThatAreNotUtf8Escaped) {
  nlohmann::json j = {{"error", "unknown command \xFF"},
                      {"list", {"ok", std::string(1, '\x80')}},
                      {"nested", {{"k\xFE", 1}}}};
  const std::string text = DumpJson(j);
  // Parsing the dump back shows that it is valid JSON and that each escape is literal backslash
  // text, doubled in the C++ literals.
  const auto back = nlohmann::json::parse(text);
  EXPECT_EQ(back["error"], "unknown command \\xFF");
  EXPECT_EQ(back["list"][1], "\\x80");
  EXPECT_EQ(back["nested"]["k\\xFE"], 1);
}

TEST(JsonText, DumpOfWellFormedTextIsTheLibrarysOwn) {
  const nlohmann::ordered_json j = {{"b", "\xC3\xA9t\xC3\xA9"}, {"a", {1, 2}}};
  EXPECT_EQ(DumpJson(j, 2), j.dump(2, ' ', false));
  EXPECT_EQ(DumpJson(j), j.dump());
}

}  // namespace
}  // namespace vtx52
