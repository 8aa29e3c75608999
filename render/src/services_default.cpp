// Binds the driver to the package's libraries: the spooler's printer data store, the job
// settings operations, the device information and the command transform.
#include "vtx52/command/transform.h"
#include "vtx52/devinfo.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/render/services.h"
#include "vtx52/settings/devmode_ops.h"

namespace vtx52::render {

namespace {

// The services receive the printer as an untyped pointer. This turns it back into the spooler
// handle the driver was given.
platform::PrinterHandle* Printer(void* p) {
  return static_cast<platform::PrinterHandle*>(p);
}

// Reading without a printer gives nullopt. So does any read error, or data that is not exactly
// four bytes long. Callers then fall back to their own default, usually through value_or.
std::optional<std::uint32_t> ReadDword(void* printer, std::string_view name) {
  if (!printer) return std::nullopt;
  std::uint8_t bytes[4] = {};
  const auto read = Printer(printer)->GetData(name, bytes);
  if (read.error != platform::Error::kNone || read.size != 4) return std::nullopt;
  return LoadLe32(bytes);
}

// The resolution list of value 1006: pairs of 32-bit x and y; anything else is no list.
std::optional<Resolutions> ReadResolutions() {
  const auto info = devinfo::DeviceInfo::Open();
  if (!info) return std::nullopt;
  const auto block = info->Values(1006);
  if (!block || block->elementSize != 8 || block->count == 0) return std::nullopt;
  Resolutions r;
  for (std::uint32_t i = 0; i < block->count; ++i) {
    const auto e = block->Element(i);
    r.pairs.emplace_back(static_cast<std::int32_t>(LoadLe32(e.data())),
                         static_cast<std::int32_t>(LoadLe32(e.data() + 4)));
  }
  // The first listed pair serves as the default, and SettleResolution falls back to it when the
  // requested pair is not in the list.
  r.default_pair = r.pairs.front();
  return r;
}

}  // namespace

DriverServices DefaultDriverServices() {
  DriverServices s;
  s.read_dword = ReadDword;
  s.read_printer_devmode = [](void* printer, DevmodeSpan dest) {
    // Without a printer this reports false and the record stays zeroed. Validation then also fails
    // without a printer, and BuildJobSettings falls back to the defaults.
    return printer && settings::ReadPrinterDevmode(*Printer(printer), dest);
  };
  s.validate_devmode = [](DevmodeSpan record, void* printer) {
    return printer && settings::ValidateDevmode(record, *Printer(printer));
  };
  s.make_default_devmode = [](DevmodeSpan record, void* printer) {
    // A null printer is passed through here; per its header, the stored paper count then counts as
    // 0.
    return settings::MakeDefaultDevmode(record, Printer(printer));
  };
  s.resolutions = ReadResolutions;
  s.open_transform = [](RecordSpan record, void* printer) -> void* {
    return command::OpenForDevice(record, printer);
  };
  s.exec_transform = [](void* context, std::int32_t code) {
    // Runs the code with no extra input or output arguments; the result decides whether Run closes
    // the transform.
    return ExecCommandTransform(static_cast<TransformContext*>(context), code, nullptr, nullptr);
  };
  s.close_transform = [](void* context) {
    return CloseCommandTransform(static_cast<TransformContext*>(context));
  };
  s.rebind_transform = [](void* context, RecordSpan record) {
    // A false result makes DrvResetPDEV close the transform and open a fresh one on the new
    // record.
    return command::RebindToDevice(static_cast<TransformContext*>(context), record);
  };
  return s;
}

}  // namespace vtx52::render
