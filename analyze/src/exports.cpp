// The exports of libvtx52an. Each calling thread has an analysis context of its own: its copy
// of the message table, the entry array of its last result and whether a job was announced.
#include <atomic>
#include <cstring>

#include "analysis.h"
#include "vtx52/analyze/analysis_api.h"
#include "vtx52/bytes.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/platform/windows.h"
#include "wakeup_mode.h"

namespace vtx52::analyze {
namespace {

// There is one per thread, through ThisCaller. The table keeps its copied entries and loaded texts
// across calls for as long as GetTable returns the same pointer.
struct AnalysisContext {
  MessageTable table;
  std::vector<EntryBytes> result;  // what the caller's summary points at
  // This is set only when a type 0 monitor message passes through this thread.
  bool job_announced = false;
};

AnalysisContext& ThisCaller() {
  thread_local AnalysisContext context;
  return context;
}

// This is shared by all threads and stays 0 until SetWindowHandle stores a window.
std::atomic<std::uint64_t> g_window{0};

// Language monitor messages (125 bytes): type at 16, job id at 17, overlay flag at 117.
constexpr std::size_t kMonitorMessageSize = 125;
// This is posted with the job id for a type 0 message, and with job 0 for a type 1 message.
constexpr std::uint32_t kJobMessage = platform::kWmApp + 8;
constexpr std::uint32_t kWmSysCommand = 0x0112;
constexpr std::uint64_t kScClose = 0xF060;
constexpr char kWindowPositionValue[] = "APSM_WINPOSITION";

// Copies the entries into the thread's own result before the summary gets its pointer, because
// assign may move the vector's storage. The entries are then handed out as contiguous 40-byte
// records, and the pointer stays valid until this thread's next analysis. An empty result gives
// count 0 and a null pointer.
void Publish(AnalysisContext& c, const Analysis& a, std::uint8_t* summary) {
  c.result.assign(a.entries.begin(), a.entries.end());
  const SummaryView s(summary);
  for (int i = 0; i < 3; ++i) s.set_pie(i, a.pie[static_cast<std::size_t>(i)]);
  s.set_pie4(a.pie4);
  s.set_state(a.state);
  for (std::size_t i = 0; i < kInkImages; ++i) s.set_image(i, a.images[i]);
  s.set_entry_count(static_cast<std::uint32_t>(c.result.size()));
  s.set_entries(c.result.empty() ? nullptr : c.result.front().data());
  s.set_speed(a.speed_flag, a.speed);
  // set_progress writes its second argument at offset 42 and its first at 44, so PRG byte 2 lands
  // at 42.
  s.set_progress(a.progress1, a.progress2);
}

// A reply that does not parse returns 0 before the context or the summary is touched. The caller's
// summary and the earlier result therefore stay as they were.
std::int32_t AnalyzeReplyText(void* rs_module, std::span<const std::uint8_t> text,
                              std::uint8_t* summary) {
  const auto reply = ParseReply(text);
  if (!reply) return 0;
  auto& c = ThisCaller();
  // The table is attached on every call because each call may pass another module. Attach copies
  // again only when the table pointer changed.
  c.table.Attach(TableSource::FromModule(rs_module));
  Publish(c, AnalyzeReply(*reply, c.table), summary);
  return 1;
}

// This needs at least 125 bytes. The job and overlay values are little-endian 32-bit numbers at 17
// and 117. For example, type 0 with job 7 posts kJobMessage carrying 7 and the overlay. The result
// is 1 only when the post succeeds, and the summary is never written.
std::int32_t PassMonitorMessage(std::span<const std::uint8_t> message) {
  if (message.size() < kMonitorMessageSize) return 0;
  const std::uint8_t type = message[16];
  const std::uint32_t job = LoadLe32(&message[17]);
  const std::uint32_t overlay = LoadLe32(&message[117]);
  const platform::WindowId window = g_window.load();
  auto& registry = platform::WindowRegistry::Instance();
  switch (type) {
    case 0:
      ThisCaller().job_announced = true;
      return registry.Post(window, {kJobMessage, job, overlay, {}}) ? 1 : 0;
    case 1:
      return registry.Post(window, {kJobMessage, 0, overlay, {}}) ? 1 : 0;
    case 2:
      // Posted, not sent: the caller is often the window's own thread, which a send would
      // wait on for ever.
      return registry.Post(window, {kWmSysCommand, kScClose, 0, {}}) ? 1 : 0;
    default:
      return 0;
  }
}

// The state is the little-endian number in the first four bytes. The loaded entry's first number
// becomes the summary state. Only the state, the six image fields, the count and the pointer are
// written, so the PIE, speed and progress fields keep their old values.
std::int32_t ShowCommunicationState(void* rs_module, std::span<const std::uint8_t> data,
                                    std::uint8_t* summary) {
  if (data.size() < 4) return 0;
  auto& c = ThisCaller();
  c.table.Attach(TableSource::FromModule(rs_module));
  const auto entry = CommunicationEntry(LoadLe32(data.data()), c.table);
  if (!entry) return 0;
  // This replaces whatever result this thread published before with the one entry.
  c.result.assign(1, *entry);
  const SummaryView s(summary);
  const std::uint16_t state = EntryView(c.result[0].data()).first_number();
  s.set_state(state);
  // When the state is 114 (error) the ink fields are cleared to 0; any other state shows the
  // unknown ink picture, 111.
  for (std::size_t i = 0; i < kImageFields; ++i)
    s.set_image(i, state == kStateError ? 0 : kUnknownInkImage);
  s.set_entry_count(1);
  s.set_entries(c.result[0].data());
  return 1;
}

std::optional<platform::Spooler> OpenSpooler() {
  return platform::Spooler::Open(platform::SpoolerOptions{});
}

// A null or empty name is refused before a spooler is opened.
std::optional<platform::PrinterHandle> OpenPrinter(const char* name, platform::Access access) {
  if (!name || !*name) return std::nullopt;
  const auto spooler = OpenSpooler();
  if (!spooler) return std::nullopt;
  return spooler->OpenPrinter(name, access);
}

}  // namespace
}  // namespace vtx52::analyze

using namespace vtx52::analyze;
namespace platform = vtx52::platform;

// Any exception ends in 0. A null summary is refused even for a monitor message, which never
// writes it.
VTX52_EXPORT std::int32_t GetCommandData(void* rs_module, std::int32_t type, const void* data,
                                         std::uint32_t length, std::uint8_t* summary) {
  try {
    if (!data || !summary) return 0;
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data), length);
    switch (type) {
      case kAnalyzeReply:
        return AnalyzeReplyText(rs_module, bytes, summary);
      case kAnalyzeMonitorMessage:
        return PassMonitorMessage(bytes);
      case kAnalyzeCommunication:
        return ShowCommunicationState(rs_module, bytes, summary);
      default:
        return 0;
    }
  } catch (...) {
    return 0;
  }
}

// out_size is set even when the buffer is null or too small, so the size can be asked for first.
// For example, a driver at /opt/d/x.so gives /opt/d, and needed is 7 with the zero.
VTX52_EXPORT std::int32_t GetDriverFilePath(const char* printer_name, char* buffer,
                                            std::uint32_t buffer_size, std::uint32_t* out_size) {
  try {
    const auto printer = OpenPrinter(printer_name, platform::Access::kUse);
    const auto driver = printer ? printer->GetDriver() : std::nullopt;
    if (!driver) return 0;
    const std::string dir = std::filesystem::path(driver->driver_path).parent_path().string();
    const auto needed = static_cast<std::uint32_t>(dir.size() + 1);
    if (out_size) *out_size = needed;
    if (!buffer || buffer_size < needed) return 0;
    std::memcpy(buffer, dir.c_str(), needed);
    return 1;
  } catch (...) {
    return 0;
  }
}

// This always returns 1, and the window is seen by every thread's later monitor messages.
VTX52_EXPORT std::int32_t SetWindowHandle(std::uint64_t window) {
  g_window.store(window);
  return 1;
}

// The section of the wake-up mode file is chosen by the driver and printer names from the printer
// info. The three menu numbers are stored as one mode byte.
VTX52_EXPORT std::int32_t SetWakeUpModeRegistratop(const char* printer_name, std::uint32_t start,
                                                   std::uint32_t topmost, std::uint32_t display) {
  try {
    const auto printer = OpenPrinter(printer_name, platform::Access::kUse);
    const auto info = printer ? printer->GetInfo() : std::nullopt;
    if (!info) return 0;
    return WriteWakeUpMode(WakeUpModeFile(),
                           WakeUpModeSection(info->driver_name, info->printer_name),
                           ModeByte(start, topmost, display))
               ? 1
               : 0;
  } catch (...) {
    return 0;
  }
}

// The three out pointers are checked before the printer is opened. They are written only when a
// mode was read.
VTX52_EXPORT std::int32_t GetWakeUpModeRegistratop(const char* printer_name, std::uint32_t* start,
                                                   std::uint32_t* topmost, std::uint32_t* display) {
  try {
    if (!start || !topmost || !display) return 0;
    const auto printer = OpenPrinter(printer_name, platform::Access::kUse);
    const auto info = printer ? printer->GetInfo() : std::nullopt;
    if (!info) return 0;
    const auto mode =
        ReadWakeUpMode(WakeUpModeFile(), WakeUpModeSection(info->driver_name, info->printer_name));
    if (!mode) return 0;
    ModeNumbers(*mode, *start, *topmost, *display);
    return 1;
  } catch (...) {
    return 0;
  }
}

// Only the binary, dword and string types are accepted. Null data passes only with size 0, and
// writing needs administer access.
VTX52_EXPORT std::int32_t SetWindowPoint(const char* printer_name, std::uint32_t value_type,
                                         const void* data, std::uint32_t size) {
  try {
    const auto type = static_cast<platform::DataType>(value_type);
    if (type != platform::DataType::kBinary && type != platform::DataType::kDword &&
        type != platform::DataType::kSz)
      return 0;
    if (!data && size != 0) return 0;
    auto printer = OpenPrinter(printer_name, platform::Access::kAdminister);
    if (!printer) return 0;
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data), size);
    return printer->SetData(kWindowPositionValue, type, bytes) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// This reads into at most `size` bytes of the caller's buffer. The count of bytes read is not
// returned; only success is.
VTX52_EXPORT std::int32_t GetWindowPoint(const char* printer_name, void* buffer,
                                         std::uint32_t size) {
  try {
    if (!buffer) return 0;
    const auto printer = OpenPrinter(printer_name, platform::Access::kUse);
    if (!printer) return 0;
    const auto read = printer->GetData(
        kWindowPositionValue, std::span<std::uint8_t>(static_cast<std::uint8_t*>(buffer), size));
    return read.error == platform::Error::kNone ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// Opening the printer with administer access is the whole check.
VTX52_EXPORT std::int32_t CheckAccess(const char* printer_name) {
  try {
    return OpenPrinter(printer_name, platform::Access::kAdminister) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
