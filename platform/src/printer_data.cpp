// Printer handles: opening and closing, the printer data store, printer and driver information.
#include <unistd.h>

#include "printer_handle_impl.h"

namespace vtx52::platform {
namespace {

// Value names are printable text of 1..255 bytes.
std::string CheckValueName(std::string_view name) {
  // The length is counted in bytes, so a name of many multi-byte characters can pass 255 sooner
  // than its character count suggests.
  if (name.empty()) return "a value name must not be empty";
  if (name.size() > 255) return "the value name is longer than 255 bytes";
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return "the value name contains a control character";
  return {};
}

bool KnownType(DataType type) {
  return type == DataType::kSz || type == DataType::kBinary || type == DataType::kDword;
}

}  // namespace

PrinterHandle::PrinterHandle(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PrinterHandle::PrinterHandle(PrinterHandle&&) noexcept = default;
PrinterHandle& PrinterHandle::operator=(PrinterHandle&& other) noexcept {
  if (this != &other) {
    // This handle's open document is aborted before another's state replaces it. The moved-from
    // handle is left without state.
    if (impl_ && impl_->job_id) Abort();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

PrinterHandle::~PrinterHandle() {
  // A document still open at close is discarded, never delivered half-written.
  if (impl_ && impl_->job_id) Abort();
}

// These accessors assume the handle has not been moved from.
const std::string& PrinterHandle::name() const {
  return impl_->name;
}
Access PrinterHandle::access() const {
  return impl_->access;
}
const ErrorInfo& PrinterHandle::last_error() const {
  return impl_->last_error;
}
Spooler PrinterHandle::spooler() const {
  return Spooler(impl_->state);
}
std::uint32_t PrinterHandle::current_job() const {
  return impl_->job_id;
}

// Other changes that call this are refused unless the handle was opened with Access::kAdminister.
bool PrinterHandle::Impl::RequireAdminister(const char* what) const {
  if (access == Access::kAdminister) return true;
  return Fail(Error::kAccessDenied, std::string("changing ") + what + " of \"" + name +
                                        "\" needs the printer opened for administration");
}

std::optional<PrinterValue> PrinterHandle::GetData(std::string_view value_name) const {
  auto& s = *impl_->state;
  std::lock_guard lock(s.db->mutex());
  // The database mutex is held for the whole read.
  Statement q(*s.db, "SELECT type, value FROM printer_data WHERE printer = ?1 AND name = ?2");
  if (!q.Bind(1, impl_->name).Bind(2, value_name).Step()) {
    // q.ok() tells a missing row (kNotFound) from a failed query (kIo).
    impl_->Fail(q.ok() ? Error::kNotFound : Error::kIo,
                "the printer \"" + impl_->name + "\" has no value " + std::string(value_name));
    return std::nullopt;
  }
  impl_->Clear();
  return PrinterValue{static_cast<DataType>(q.Int(0)), q.Blob(1)};
}

DataRead PrinterHandle::GetData(std::string_view value_name, std::span<std::uint8_t> dest) const {
  auto value = GetData(value_name);
  // When the value is missing, the type is kBinary and the size 0, with the lookup's error code.
  if (!value) return {impl_->last_error.code, DataType::kBinary, 0};
  DataRead result{Error::kNone, value->type, value->bytes.size()};
  // The full size is reported even when the buffer is too small. A 10-byte value into 4 bytes
  // gives kMoreData and size 10, and nothing is copied.
  if (dest.size() < value->bytes.size()) {
    impl_->Fail(Error::kMoreData, "the value " + std::string(value_name) + " has " +
                                      std::to_string(value->bytes.size()) + " bytes");
    result.error = Error::kMoreData;
    return result;
  }
  std::copy(value->bytes.begin(), value->bytes.end(), dest.begin());
  return result;
}

bool PrinterHandle::SetData(std::string_view value_name, DataType type,
                            std::span<const std::uint8_t> bytes) {
  auto& s = *impl_->state;
  if (!impl_->RequireAdminister("the printer data")) return false;
  if (auto why = CheckValueName(value_name); !why.empty())
    return impl_->Fail(Error::kInvalidArgument, why);
  if (!KnownType(type))
    return impl_->Fail(Error::kInvalidArgument,
                       "unknown value type " + std::to_string(static_cast<unsigned>(type)));
  if (type == DataType::kDword && bytes.size() != 4)
    return impl_->Fail(Error::kInvalidArgument, "a DWORD value has exactly 4 bytes");
  std::vector<std::uint8_t> stored(bytes.begin(), bytes.end());
  // Text values always carry their terminating zero, so no reader runs past them.
  if (type == DataType::kSz && (stored.empty() || stored.back() != 0)) stored.push_back(0);
  Transaction t(*s.db);
  // Inserting through a SELECT on printers adds no row when the printer is gone. That leaves
  // changes() at 0, which is reported as kNotFound.
  Statement q(*s.db,
              "INSERT INTO printer_data(printer, name, type, value) "
              "SELECT name, ?2, ?3, ?4 FROM printers WHERE name = ?1 "
              "ON CONFLICT(printer, name) DO UPDATE SET name = ?2, type = ?3, value = ?4");
  if (!t.ok() || !q.Bind(1, impl_->name)
                      .Bind(2, value_name)
                      .Bind(3, static_cast<std::int64_t>(type))
                      .BindBlob(4, stored)
                      .Run())
    return impl_->Fail(Error::kIo,
                       "cannot store " + std::string(value_name) + ": " + s.db->error());
  if (s.db->changes() == 0)
    return impl_->Fail(Error::kNotFound, "the printer \"" + impl_->name + "\" no longer exists");
  if (!t.Commit())
    return impl_->Fail(Error::kIo,
                       "cannot store " + std::string(value_name) + ": " + s.db->error());
  impl_->Clear();
  return true;
}

bool PrinterHandle::SetDword(std::string_view value_name, std::uint32_t value) {
  std::uint8_t bytes[4];
  // Stored least significant byte first: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return SetData(value_name, DataType::kDword, bytes);
}

bool PrinterHandle::DeleteData(std::string_view value_name) {
  auto& s = *impl_->state;
  if (!impl_->RequireAdminister("the printer data")) return false;
  Transaction t(*s.db);
  Statement q(*s.db, "DELETE FROM printer_data WHERE printer = ?1 AND name = ?2");
  if (!t.ok() || !q.Bind(1, impl_->name).Bind(2, value_name).Run())
    return impl_->Fail(Error::kIo,
                       "cannot delete " + std::string(value_name) + ": " + s.db->error());
  // No deleted row means the value, or the printer itself, does not exist.
  if (s.db->changes() == 0)
    return impl_->Fail(Error::kNotFound, "the printer \"" + impl_->name + "\" has no value " +
                                             std::string(value_name));
  if (!t.Commit()) return impl_->Fail(Error::kIo, "cannot delete: " + s.db->error());
  impl_->Clear();
  return true;
}

std::vector<std::string> PrinterHandle::DataNames() const {
  auto& s = *impl_->state;
  std::lock_guard lock(s.db->mutex());
  std::vector<std::string> names;
  // Names come sorted. A failing query simply yields fewer names, with no error set.
  Statement q(*s.db, "SELECT name FROM printer_data WHERE printer = ?1 ORDER BY name");
  q.Bind(1, impl_->name);
  while (q.Step()) names.push_back(q.Text(0));
  return names;
}

std::optional<PrinterInfo> PrinterHandle::GetInfo() const {
  auto info = ReadPrinterInfo(*impl_->state, impl_->name);
  if (!info) impl_->Fail(Error::kNotFound, "the printer \"" + impl_->name + "\" no longer exists");
  return info;
}

bool PrinterHandle::SetDefaultDevmode(std::optional<std::span<const std::uint8_t>> devmode) {
  auto& s = *impl_->state;
  if (!impl_->RequireAdminister("the default job settings")) return false;
  Transaction t(*s.db);
  Statement q(*s.db, "UPDATE printers SET devmode = ?2 WHERE name = ?1");
  q.Bind(1, impl_->name);
  // nullopt stores SQL NULL, clearing the printer's default settings.
  if (devmode)
    q.BindBlob(2, *devmode);
  else
    q.BindNull(2);
  if (!t.ok() || !q.Run()) return impl_->Fail(Error::kIo, "cannot store: " + s.db->error());
  if (s.db->changes() == 0)
    return impl_->Fail(Error::kNotFound, "the printer \"" + impl_->name + "\" no longer exists");
  if (!t.Commit()) return impl_->Fail(Error::kIo, "cannot store: " + s.db->error());
  return true;
}

std::optional<DriverInfo> PrinterHandle::GetDriver() const {
  auto& s = *impl_->state;
  std::lock_guard lock(s.db->mutex());
  // The join finds nothing when the printer's driver has no row in drivers, and that case is
  // reported as kNotFound too.
  Statement q(*s.db,
              "SELECT d.name, d.driver_path, d.help_file, d.monitor_name FROM printers p "
              "JOIN drivers d ON d.name = p.driver_name WHERE p.name = ?1");
  if (!q.Bind(1, impl_->name).Step()) {
    impl_->Fail(Error::kNotFound, "no driver for the printer \"" + impl_->name + "\"");
    return std::nullopt;
  }
  // The columns are read in the order DriverInfo takes them: name, path, help file, monitor name.
  return DriverInfo{q.Text(0), q.Text(1), q.Text(2), q.Text(3)};
}

}  // namespace vtx52::platform
