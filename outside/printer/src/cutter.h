// The cutter: where the labels of a job are cut, from each page's page-end command and the job
// end, counting the copies of a page as labels.
#pragma once

#include <cstdint>

#include "vtx52/stream/decoder.h"

namespace vtx52::printer {

// Bits of the page-end command's flag byte.
inline constexpr std::uint8_t kEndCutBefore = 0x01;  // cut before this page (the job's first)
inline constexpr std::uint8_t kEndCutAfter = 0x02;   // cut after this page's last copy
inline constexpr std::uint8_t kEndCutLast = 0x04;    // cut after the job's last label

class Cutter {
 public:
  // The cuts made around one printed page of job `job`. A page-end value N > 0 cuts after
  // every N-th label since the last cut, the copies of the page counting as labels, also across
  // pages. The strip is never cut twice at the same place.
  std::uint64_t Page(std::uint64_t job, const stream::DecodedPage& page);
  // The cut after the last label, when the job asks for one and its strip is not cut there yet.
  std::uint64_t JobEnd(bool cut_last);

 private:
  std::uint64_t job_ = 0;
  std::uint64_t since_cut_ = 0;  // labels printed since the last cut
  bool started_ = false;
};

}  // namespace vtx52::printer
