// The conventional names of papers and media: a PWG self-describing media name for each paper,
// with the paper's kind in it so that papers of one size stay apart ("oe_die-cut-label_4x6in",
// "oe_continuous-roll_4x6in"), a media-type keyword for each medium ("labels-glossy"), and the
// sizes the usual ways of naming one stand for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vtx52/records.h"

namespace vtx52::settings {

// "oe_" or "om_", the paper's name without its size in lower case words joined by '-', and its
// size in inches (whole eighths) or else millimetres.
std::string PaperMediaName(const PaperView& paper);

// "labels-" and the medium's name in lower case words, without "label" and "paper".
std::string MediaTypeName(const MediaView& medium);

// A size in 0.1 mm named by: a PWG name ("na_index-4x6_4x6in", its size part counts), "WxHin",
// "WxHmm", "WxHcm", "WxHpt", a bare "WxH" (inches, as "4x6" names 4 x 6 in), CUPS's "wWWWhHHH"
// (points), a few standard names (Letter, Legal, A4 to A7), or "Custom.WxH[in|mm|cm|pt]"
// (points without a unit), which asks for exactly that size on the user-defined paper.
struct NamedSize {
  double width = 0, length = 0;
  bool custom = false;
};
std::optional<NamedSize> SizeOfName(std::string_view text);

// "101.6 x 152.4 mm" for messages.
std::string DescribeSize(double width, double length);

}  // namespace vtx52::settings
