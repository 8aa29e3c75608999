// Counting the cuts of a job from its page-end commands.
#include "cutter.h"

namespace vtx52::printer {

std::uint64_t Cutter::Page(std::uint64_t job, const stream::DecodedPage& page) {
  // A job starts on a fresh strip: what an earlier job left uncut is not counted on.
  if (!started_ || job != job_) {
    job_ = job;
    since_cut_ = 0;
    started_ = true;
  }
  if (!page.end) return 0;
  const std::uint8_t flags = page.end->flags;
  std::uint64_t cuts = 0;
  if ((flags & kEndCutBefore) != 0) {
    ++cuts;
    since_cut_ = 0;
  }
  const std::uint64_t every = page.end->value;
  for (std::uint64_t copy = 0; copy < page.copies; ++copy) {
    ++since_cut_;
    if (every > 0 && since_cut_ >= every) {
      ++cuts;
      since_cut_ = 0;
    }
  }
  if ((flags & kEndCutAfter) != 0 && since_cut_ > 0) {
    ++cuts;
    since_cut_ = 0;
  }
  return cuts;
}

std::uint64_t Cutter::JobEnd(bool cut_last) {
  const bool cut = cut_last && since_cut_ > 0;
  since_cut_ = 0;
  started_ = false;
  return cut ? 1 : 0;
}

}  // namespace vtx52::printer
