// Template structure: escape and letter, length fields that count what the builder appends,
// the page setup length 40, the job/page end positions, raster plane texts, sub-command lengths.
#include "template_checks.h"

#include <cstring>

#include "schema.h"
#include "vtx52/bytes.h"

namespace vtx52::difc {
namespace {

// Bytes that the builder appends after a template of each form (beyond the template itself).
std::size_t Appended(TemplateForm form) {
  // The result is added to the template's own bytes after the length field. A 4-byte kDateTime
  // template must therefore carry length 0 + 22 = 22, and a 4-byte kCount16 template length 4. For
  // kWhole, kEnd and the other forms nothing is added, so the length counts only the template's
  // bytes after offset 4.
  switch (form) {
    case TemplateForm::kDateTime:
      return 22;
    case TemplateForm::kPageSetup:
      return 40;
    case TemplateForm::kCount16:
      return 4;
    case TemplateForm::kRaster:
      return 4;
    default:
      return 0;
  }
}

void CheckCommand(const TemplateSchema& s, const std::vector<std::uint8_t>& t,
                  std::vector<std::string>& f) {
  const std::size_t n = t.size();
  // A wrong prefix stops all further checks, because the length field's place is only known once
  // ESC and the letter are right.
  if (n < 2 || t[0] != 0x1B || t[1] != static_cast<std::uint8_t>(s.letter)) {
    f.push_back(std::string("must begin with ESC '") + s.letter + "'");
    return;
  }
  if (s.form == TemplateForm::kBare) {
    if (n != 2) f.push_back("must be ESC and the letter only (the builder writes the rest)");
    return;
  }
  if (n < 4) {
    f.push_back("has no length field");
    return;
  }
  // The length here is little-endian, unlike the big-endian length of sub-commands.
  const std::size_t length = LoadLe16(t.data() + 2);
  if (s.form == TemplateForm::kPageSetup && (n != 4 || length != 40))
    f.push_back("must be ESC 'p' 28 00");
  // This applies to every form that gets this far: for example, an 8-byte kEnd template must say
  // 4.
  if (length != n - 4 + Appended(s.form))
    f.push_back("length field " + std::to_string(length) + " should be " +
                std::to_string(n - 4 + Appended(s.form)));
  if (s.form == TemplateForm::kEnd && (n < 8 || t[6] != s.extra))
    f.push_back("needs at least 8 bytes with type " + std::to_string(s.extra) + " at byte 6");
  if (s.form == TemplateForm::kRaster) {
    // The buffer has nine bytes so the eight copied bytes always end in a zero. string_view stops
    // at the first zero, so "CMYK" followed by four zeros compares equal to "CMYK".
    char planes[9] = {};
    if (n >= 12) std::memcpy(planes, t.data() + 4, 8);
    if (n < 12 || std::string_view(planes) != kPlaneTexts[s.extra] ||
        std::strlen(planes) != kPlaneTexts[s.extra].size())
      f.push_back("bytes 4-11 must hold the plane text '" + std::string(kPlaneTexts[s.extra]) +
                  "', zero-padded");
    // The scan starts just past the expected text, so with "K" bytes 5-11 must all be zero. Each
    // nonzero padding byte adds its own line.
    for (std::size_t i = 4 + kPlaneTexts[s.extra].size(); i < 12 && i < n; ++i)
      if (t[i] != 0) f.push_back("the plane text must be zero-padded to 8 bytes");
  }
}

void CheckSub(const TemplateSchema& s, const std::vector<std::uint8_t>& t,
              std::vector<std::string>& f) {
  // kSubCodeOnly templates carry no length, so only their size is checked.
  if (s.form == TemplateForm::kSubCodeOnly) {
    if (t.size() != 2) f.push_back("must hold only the 2-byte code");
    return;
  }
  if (t.size() != 4) {
    f.push_back("must hold the 2-byte code and the 16-bit big-endian data length");
    return;
  }
  // The length is compared with extra; with extra 6, for example, the last two bytes must be 00
  // 06.
  if (LoadBe16(t.data() + 2) != s.extra)
    f.push_back("data length " + std::to_string(LoadBe16(t.data() + 2)) + " should be " +
                std::to_string(s.extra));
}

}  // namespace

std::vector<std::string> TemplateFaults(std::uint32_t id, const std::vector<std::uint8_t>& t) {
  std::vector<std::string> f;
  const TemplateSchema* s = FindTemplateSchema(id);
  if (s == nullptr) {
    f.push_back("no builder uses this identifier");
  } else if (t.empty()) {
    f.push_back("is empty");
  } else if (id < 7000) {
    CheckCommand(*s, t, f);
  } else {
    CheckSub(*s, t, f);
  }
  // Each line is prefixed with the identifier, as in "template 7012: is empty". An empty result
  // means the template has no faults.
  for (auto& line : f) line = "template " + std::to_string(id) + ": " + line;
  return f;
}

}  // namespace vtx52::difc
