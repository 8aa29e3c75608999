// The PPD model: keywords for papers and media, custom size limits by paper kind, page geometry.
#include "vtx52/cups/ppd_model.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "vtx52/settings/media_names.h"

namespace vtx52::cups {
namespace {

// Width limits of a user-defined size by paper kind (0.1 mm); kinds not listed allow none.
struct KindLimits {
  std::uint32_t kind;
  std::uint32_t min_width, max_width;
};
constexpr KindLimits kKindLimits[] = {
    {2, 250, 1200},  {7, 250, 1200},  {1, 250, 1200},  {3, 250, 1200},
    {17, 250, 1200}, {18, 250, 1200}, {19, 250, 1200}, {9, 250, 1200},
    {0, 240, 1190},  {16, 240, 1190}, {8, 240, 1068},
};
constexpr std::uint32_t kMinLength = 60;
constexpr std::uint32_t kMaxLength = 4000;
constexpr std::size_t kMaxKeyword = 40;

std::int64_t Clamp0(std::int64_t v) {
  return std::max<std::int64_t>(0, v);
}

// "name_n", the name shortened so the whole stays within a keyword's length. Built by appending:
// the operator+ form trips a false overlap warning of GCC 12 at -O3.
std::string WithSuffix(const std::string& keyword, std::uint32_t n) {
  std::string suffix("_");
  suffix += std::to_string(n);
  std::string result = keyword.substr(0, kMaxKeyword - suffix.size());
  result += suffix;
  return result;
}

// Gives every keyword that is already taken a "_<key>" suffix (and a counter if still taken).
std::string Unique(std::string keyword, std::uint32_t key, std::set<std::string>& taken) {
  if (taken.count(keyword) != 0) {
    keyword = WithSuffix(keyword, key);
  }
  for (std::uint32_t n = 2; taken.count(keyword) != 0; ++n) keyword = WithSuffix(keyword, n);
  taken.insert(keyword);
  return keyword;
}

}  // namespace

std::string MakeKeyword(std::string_view text, std::string_view fallback) {
  std::string out;
  for (const char c : text) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum || ((c == '.' || c == '-' || c == '_') && !out.empty())) out.push_back(c);
    if (out.size() == kMaxKeyword) break;
  }
  return out.empty() ? std::string(fallback) : out;
}

PpdModel BuildPpdModel(std::string_view model_name, const std::vector<PaperBytes>& papers,
                       const std::vector<MediaBytes>& media, std::vector<int> resolutions,
                       std::uint32_t max_copies, const DevmodeBytes& defaults) {
  PpdModel m;
  m.model_name = model_name;
  m.manufacturer = m.model_name.substr(0, m.model_name.find(' '));
  m.resolutions = std::move(resolutions);
  m.max_copies = std::max<std::uint32_t>(1, max_copies);
  m.defaults = defaults;
  std::set<std::string> taken;
  for (const auto& record : papers) {
    const PaperView p(const_cast<std::uint8_t*>(record.data()));
    if (p.key() == 0) continue;
    if (p.key() == kCustomPaperKey) {
      if (!m.custom_paper) m.custom_paper = record;
      continue;
    }
    // The keyword is the paper's media name, which lp -o media= takes as well.
    const std::string name = p.name();
    const std::string fallback = "Paper" + std::to_string(p.key());
    m.papers.push_back(
        {Unique(MakeKeyword(settings::PaperMediaName(p), fallback), p.key(), taken), name, record});
  }
  taken.clear();
  for (const auto& record : media) {
    const MediaView v(const_cast<std::uint8_t*>(record.data()));
    if (v.key() == 0) continue;
    // A media-type keyword CUPS keeps as it is: one IPP media type for each medium.
    const std::string name = v.name();
    const std::string fallback = "Media" + std::to_string(v.key());
    m.media.push_back(
        {Unique(MakeKeyword(settings::MediaTypeName(v), fallback), v.key(), taken), name, record});
  }
  return m;
}

std::optional<CustomSizeLimits> CustomLimits(const PaperBytes& user_paper) {
  const PaperView p(const_cast<std::uint8_t*>(user_paper.data()));
  const auto* row = std::find_if(std::begin(kKindLimits), std::end(kKindLimits),
                                 [&](const KindLimits& l) { return l.kind == p.kind(); });
  if (row == std::end(kKindLimits)) return std::nullopt;
  CustomSizeLimits l;
  // A kind-8 label's page carries its gaps beside and below it.
  const bool label = p.kind() == 8;
  l.min_width = row->min_width + (label ? p.left_gap() + p.right_gap() : 0);
  l.max_width = row->max_width + (label ? p.left_gap() + p.right_gap() : 0);
  l.min_length = kMinLength + (label ? p.gap() : 0);
  l.max_length = kMaxLength + (label ? p.gap() : 0);
  l.left = p.left();
  l.right = p.right();
  l.top = p.top();
  l.bottom = p.bottom();
  return l;
}

const PaperChoice* FindPaper(const PpdModel& model, std::string_view keyword) {
  for (const auto& p : model.papers)
    if (p.keyword == keyword) return &p;
  // Queues installed before the papers had media names say the keyword of the paper's name.
  for (const auto& p : model.papers)
    if (MakeKeyword(p.text, "") == keyword && !keyword.empty()) return &p;
  return nullptr;
}

const PaperChoice* FindPaperBySize(const PpdModel& model, double width_pt, double length_pt) {
  for (const auto& p : model.papers) {
    const PageGeometry g = GeometryOf(p.record);
    if (std::fabs(g.page_width * 72.0 / 254.0 - width_pt) <= 1.0 &&
        std::fabs(g.page_length * 72.0 / 254.0 - length_pt) <= 1.0)
      return &p;
  }
  return nullptr;
}

const MediaChoice* FindMedia(const PpdModel& model, std::string_view keyword) {
  for (const auto& m : model.media)
    if (m.keyword == keyword) return &m;
  for (const auto& m : model.media)
    if (MakeKeyword(m.text, "") == keyword && !keyword.empty()) return &m;
  return nullptr;
}

PageGeometry GeometryOf(const PaperBytes& paper) {
  const PaperView p(const_cast<std::uint8_t*>(paper.data()));
  const std::int64_t width = p.width(), length = p.length();
  const std::int64_t pw = Clamp0(width - p.left() - p.right());
  const std::int64_t pl = Clamp0(length - p.top() - p.bottom());
  PageGeometry g;
  std::int64_t ox = p.left(), oy = p.top(), gw = pw, gl = pl, page_w = width, page_l = length;
  if (p.kind() == 8) {
    // Labels with gaps: the page includes the gaps; the printable area reaches 0.8 mm into the
    // left gap and half the gap above (never before the page's edge).
    page_w = width + p.left_gap() + p.right_gap();
    page_l = length + p.gap();
    ox = Clamp0(std::int64_t{p.left_gap()} - 8);
    oy = Clamp0(std::int64_t{p.gap()} / 2 - 5);
    gw = pw + 16;
    gl = pl + 10;
  } else if (p.kind() == 132) {
    // Printed turned by 180 degrees: the far margins come first.
    ox = p.right();
    oy = p.bottom();
  }
  g.page_width = static_cast<std::uint32_t>(std::min<std::int64_t>(page_w, UINT32_MAX));
  g.page_length = static_cast<std::uint32_t>(std::min<std::int64_t>(page_l, UINT32_MAX));
  g.offset_x = static_cast<std::uint32_t>(std::min<std::int64_t>(ox, g.page_width));
  g.offset_y = static_cast<std::uint32_t>(std::min<std::int64_t>(oy, g.page_length));
  g.printable_width =
      static_cast<std::uint32_t>(std::min<std::int64_t>(gw, g.page_width - g.offset_x));
  g.printable_length =
      static_cast<std::uint32_t>(std::min<std::int64_t>(gl, g.page_length - g.offset_y));
  return g;
}

}  // namespace vtx52::cups
