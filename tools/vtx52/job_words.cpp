// Jobs in a user's words.
#include "job_words.h"

#include <cstdio>

#include "vtx52/platform/spooler.h"

namespace vtx52::cli {

std::string JobStateWord(std::uint32_t status) {
  using namespace platform;
  // The bits are not exclusive: a job being cancelled may still be printing, a cancelled one may
  // carry the error of its last try. The word is the one that matters most to the user.
  if (status & kJobDeleted) return "cancelled";
  if (status & kJobPrinted) return "printed";
  if (status & kJobDeleting) return "cancelling";
  if (status & kJobError) return "stopped";
  if (status & kJobPrinting) return "printing";
  if (status & kJobSpooling) return "receiving";
  if (status & kJobPaused) return "held";
  return "pending";
}

bool JobIsFinished(std::uint32_t status) {
  return (status & (platform::kJobDeleted | platform::kJobPrinted)) != 0;
}

std::string SizeInWords(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " B";
  char text[32];
  const double kb = static_cast<double>(bytes) / 1000.0;
  if (kb < 1000)
    std::snprintf(text, sizeof text, "%.1f kB", kb);
  else
    std::snprintf(text, sizeof text, "%.1f MB", kb / 1000.0);
  return text;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace vtx52::cli
