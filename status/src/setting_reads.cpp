// Single settings and fields read from fresh status replies.
#include "vtx52/status/setting_reads.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "vtx52/bytes.h"

namespace vtx52::status {
namespace {

struct Reply {
  std::int32_t result;
  ParsedStatus status;
};

Reply Ask(const platform::PrinterHandle& printer) {
  auto q = QueryStatus(printer);
  // A failed query gives an empty text, so every read from `status` is then empty and callers need
  // not check the result first.
  return {q.result, ParsedStatus(q.result == 1 ? std::move(q.text) : std::vector<std::uint8_t>{})};
}

// One UTL value from a fresh reply; empty when the query fails or the setting is not reported.
std::optional<std::uint8_t> UtlRead(const platform::PrinterHandle& printer, std::uint32_t bit) {
  const Reply r = Ask(printer);
  if (r.result != 1) return std::nullopt;
  return r.status.utl(bit);
}

bool Pause(const SettingOptions& options, std::chrono::milliseconds duration) {
  // With a stop object, its SleepFor result decides whether the loops that call Pause go on;
  // without one, Pause always sleeps for the full time and returns true.
  if (options.stop) return options.stop->SleepFor(duration);
  std::this_thread::sleep_for(duration);
  return true;
}

void PutLe32(std::span<std::uint8_t> out, std::size_t field, std::uint32_t value) {
  // Writes 32-bit little-endian field number `field`, at byte 4 × field.
  StoreLe32(out.data() + 4 * field, value);
}

std::int32_t ReadTearOff(platform::PrinterHandle& printer, std::span<std::uint8_t> out,
                         const SettingOptions& options) {
  auto put_word = [&](std::uint32_t word) {
    std::uint8_t bytes[4];
    StoreLe32(bytes, word);
    // Status words are cut to the caller's buffer, so a buffer shorter than 4 bytes receives only
    // part of the word.
    std::copy_n(bytes, std::min<std::size_t>(4, out.size()), out.begin());
  };
  for (int attempt = 0; attempt < options.tear_off_attempts; ++attempt) {
    // The pause comes only between attempts, and a stop request ends the attempts early, giving
    // the not-reported word.
    if (attempt > 0 && !Pause(options, options.tear_off_pause)) break;
    const Reply r = Ask(printer);
    // A failed query ends the reads at once instead of being retried.
    if (r.result != 1) {
      put_word(kTearOffQueryFailed);
      return 0;
    }
    if (const auto data = r.status.special_tear_off()) {
      std::fill(out.begin(), out.end(), 0);
      std::copy_n(data->begin(), std::min(data->size(), out.size()), out.begin());
      // Kept even when storing fails: the caller has the value, and the next read stores it.
      printer.SetData(kSpecialTearOffValue, platform::DataType::kBinary, *data);
      return 1;
    }
  }
  put_word(kTearOffNotReported);
  return 0;
}

// Codes 39-41 follow a restart: ask until the printer no longer answers. A printer that still
// takes the port's connection but sends nothing gives a failed read (0), which is the same
// silence.
std::int32_t WaitUntilSilent(const platform::PrinterHandle& printer,
                             const SettingOptions& options) {
  // Asks until a query fails, the restart limit passes, or a stop request ends the pause. The
  // result is always 0.
  const auto until = std::chrono::steady_clock::now() + options.restart_limit;
  while (std::chrono::steady_clock::now() < until) {
    if (QueryStatus(printer).result != 1) break;
    if (!Pause(options, options.restart_pause)) break;
  }
  return 0;
}

}  // namespace

std::optional<std::array<std::uint8_t, kRegistrationRecordSize>> RegistrationRecord(
    const ParsedStatus& status) {
  const auto rex = status.registration();
  if (!rex) return std::nullopt;
  const auto& v = *rex;  // v[k - 1] is value byte k
  // Output bytes 0 to 2 are REX bytes 3 to 5 and byte 3 is REX byte 2; bytes 6 to 9 repeat this
  // with REX bytes 11 to 13 and 10. Bytes 4, 5, 10 and 11 are zero.
  return std::array<std::uint8_t, kRegistrationRecordSize>{v[2],  v[3],  v[4],  v[1], 0, 0,
                                                           v[10], v[11], v[12], v[9], 0, 0};
}

std::optional<std::uint8_t> InkWarningDetail(const ParsedStatus& status) {
  const auto entries = status.list(Tag::kDWS);
  if (!entries) return std::nullopt;
  std::uint8_t detail = 0;
  // Of the first three DWS entries, the last one whose high byte is 1 gives its low byte. For
  // example, 0x0105, 0x0203, 0x0107 give 0x07; no match gives 0.
  for (std::size_t i = 0; i < std::min<std::size_t>(3, entries->size()); ++i)
    if (((*entries)[i] >> 8) == 1) detail = static_cast<std::uint8_t>((*entries)[i]);
  return detail;
}

std::size_t SettingOutSize(std::int32_t code) {
  // Size 0 marks a code that ReadSetting does not serve. ReadSetting handles codes 31 and 39 to 41
  // before it looks at the size.
  switch (code) {
    case 16:
      return 8;
    case 17:
    case 21:
    case 27:
    case 43:
      return 1;
    case 19:
      return kRegistrationRecordSize;
    case 24:
      return 36;
    case 25:
    case 26:
    case 31:
      return 4;
    case 44:
      return 16;
    default:
      return 0;
  }
}

std::int32_t ReadRegistration(const platform::PrinterHandle& printer,
                              std::span<std::uint8_t, kRegistrationRecordSize> record) {
  const Reply r = Ask(printer);
  // For result 0 the text is empty, so the record is cleared and stays zero. For other results the
  // record is left untouched.
  if (r.result == 0 || r.result == 1) {
    std::fill(record.begin(), record.end(), 0);
    if (const auto rec = RegistrationRecord(r.status))
      std::copy(rec->begin(), rec->end(), record.begin());
  }
  return r.result;
}

std::int32_t ReadInkWarning(const platform::PrinterHandle& printer, std::uint8_t& out) {
  std::string error;
  const auto library = PortLibrary::Load(printer, &error);
  if (!library || !library->get_device_id) return -1;
  const auto info = printer.GetInfo();
  if (!info) return -1;
  KwpHandle port = nullptr;
  if (library->open(printer.name().c_str(), info->port_name.c_str(), 1, 1, &port) <= 0) return -1;
  std::array<std::uint64_t, kKwpInfoWords> words{};
  // The first call, with no buffer, gives the ID's size; it must lie in 1 to 64 KiB before the
  // second call reads the ID and fills the words again.
  const std::int32_t size = library->get_device_id(port, nullptr, 0, words.data());
  bool read = false;
  if (size > 0 && size <= 64 * 1024) {
    std::vector<char> id(static_cast<std::size_t>(size));
    words.fill(0);
    read = library->get_device_id(port, id.data(), static_cast<std::uint32_t>(id.size()),
                                  words.data()) != 0;
  }
  // The port is closed before the status query, whether or not the ID was read.
  library->close(&port);
  if (!read) return -1;
  // -1 means no port library or device ID, and -2 means the device reports no ink warnings; only
  // then is the status asked.
  if (words[kKwpInfoInkWarnings] == 0) return -2;
  const Reply r = Ask(printer);
  if (r.result != 1) return r.result;
  out = InkWarningDetail(r.status).value_or(0);
  return 1;
}

std::int32_t ReadSetting(platform::PrinterHandle& printer, std::int32_t code,
                         std::span<std::uint8_t> out, const SettingOptions& options) {
  if (code == 31) return ReadTearOff(printer, out, options);
  if (code == 39 || code == 40 || code == 41) return WaitUntilSilent(printer, options);
  const std::size_t size = SettingOutSize(code);
  if (size == 0 || out.size() < size) return 0;
  // `out` is cut to the code's size, so any longer buffer has its tail left untouched.
  out = out.first(size);
  switch (code) {
    case 16: {
      // Each UtlRead is a fresh query, so the three values may come from different replies.
      const auto sleep = UtlRead(printer, 0x1);
      const auto low = UtlRead(printer, 0x400);
      const auto high = UtlRead(printer, 0x200);
      std::fill(out.begin(), out.end(), 0);
      if (sleep) out[0] = *sleep;
      if (low) out[4] = *low;
      if (high) out[5] = *high;
      // Any value that was read is stored, but the result is 1 only when all three were reported.
      return sleep && low && high ? 1 : 0;
    }
    case 17:
    case 27:
    case 43: {
      const std::uint32_t bit = code == 17 ? 0x4 : code == 27 ? 0x20 : 0x1000;
      const auto v = UtlRead(printer, bit);
      if (!v) return 0;
      out[0] = *v;
      return 1;
    }
    case 19:
      // Returns 1 even when the query fails.
      ReadRegistration(printer, out.first<kRegistrationRecordSize>());
      return 1;
    case 21: {
      const Reply r = Ask(printer);
      if (r.result == 0 || r.result == 1)
        if (const auto v = r.status.text().Value(Tag::kREX, 1)) out[0] = *v;
      // Returns 1 even when the query fails or REX is absent, leaving out[0] as it was.
      return 1;
    }
    case 24: {
      const auto v = UtlRead(printer, 0x2);
      if (!v) return 0;
      std::fill(out.begin(), out.end(), 0);
      const std::uint8_t b = *v;
      // Fields 0, 2 and 3 are fixed; the rest are single bits of the value. For example, 0x05
      // gives 0, 0, 1, 1, 0, 0, 1, 0, 1.
      const std::uint32_t fields[9] = {0u,          b >> 1 & 1u, 1u,          1u,    b >> 5 & 1u,
                                       b >> 4 & 1u, b >> 2 & 1u, b >> 3 & 1u, b & 1u};
      for (std::size_t i = 0; i < 9; ++i) PutLe32(out, i, fields[i]);
      return 1;
    }
    case 25:
    case 26: {
      // Cleared before the read, so a failed read leaves zero here, unlike codes 17, 27 and 43.
      std::fill(out.begin(), out.end(), 0);
      const auto v = UtlRead(printer, code == 25 ? 0x8 : 0x10);
      if (!v) return 0;
      out[0] = *v;
      return 1;
    }
    case 44: {
      const auto v = UtlRead(printer, 0x800);
      if (!v) return 0;
      std::fill(out.begin(), out.end(), 0);
      // Bits 0 and 1 become two 32-bit fields, and bit 4 becomes byte 12.
      PutLe32(out, 0, *v & 1u);
      PutLe32(out, 1, *v >> 1 & 1u);
      out[12] = *v >> 4 & 1u;
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace vtx52::status
