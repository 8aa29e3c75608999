// The analysed messages of a status reply, through the status analysis library and the status
// tables that lie beside it.
#include "cmd_status_messages.h"

#include <dlfcn.h>

#include <array>

#include "vtx52/analyze/analysis_api.h"
#include "vtx52/analyze/status_summary.h"

namespace vtx52::cli::status_cmd {
namespace {

constexpr std::uint16_t kErrorPicture = 118;
constexpr std::uint16_t kWarningPicture = 119;

// libvtx52rs.so from the folder of libvtx52an.so, by its full path.
void* StatusTables() {
  static void* module = []() -> void* {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&GetCommandData), &info) == 0 || !info.dli_fname)
      return nullptr;
    std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return nullptr;
    path = path.substr(0, slash + 1) + "libvtx52rs.so";
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }();
  return module;
}

std::string StateWord(std::uint16_t state) {
  switch (state) {
    case analyze::kStateError:
      return "error";
    case analyze::kStateWarning:
      return "warning";
    case analyze::kStateHeld:
      return "held";
    default:
      return "ready";
  }
}

}  // namespace

std::optional<Analysed> AnalyseReply(std::span<const std::uint8_t> text) {
  void* tables = StatusTables();
  if (!tables) return std::nullopt;
  std::array<std::uint8_t, analyze::kSummarySize> summary{};
  if (GetCommandData(tables, kAnalyzeReply, text.data(), static_cast<std::uint32_t>(text.size()),
                     summary.data()) != 1)
    return std::nullopt;
  const analyze::SummaryView s(summary.data());
  Analysed out;
  out.state = StateWord(s.state());
  const std::uint8_t* entries = s.entries();
  for (std::uint32_t i = 0; entries && i < s.entry_count(); ++i) {
    // The array belongs to the analysis; this thread's next analysis replaces it.
    const analyze::EntryView e(const_cast<std::uint8_t*>(entries + i * analyze::kEntrySize));
    AnalysedMessage m;
    m.key = e.key();
    m.kind = e.first_number() == kErrorPicture     ? "error"
             : e.first_number() == kWarningPicture ? "warning"
                                                   : "info";
    m.text = e.Text1Utf8();
    m.code = e.code();
    out.messages.push_back(std::move(m));
  }
  return out;
}

}  // namespace vtx52::cli::status_cmd
