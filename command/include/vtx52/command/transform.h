// The printer command library's entry points: open a command transform on a device record or a
// job settings record, run one numbered function on it, and close it.
//
// The C exports keep their fixed argument lists (the rendering driver and the printer interface
// library call them by name). C++ callers that know which record they hold use the typed open
// functions, which never guess the record's kind from its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "vtx52/device_record.h"
#include "vtx52/export.h"

// An open command transform. Owned by the library from open to close; opaque to callers.
struct TransformContext;

// Opens a transform on `record` (a 5944-byte device record beginning with UTF-16 "APPDEV", or a
// 1384-byte DriverDevmode signed "VTX52") for `printer`, the caller's open
// vtx52::platform::PrinterHandle. The DriverDevmode
// form is recognised first. Null when an argument is null, the record is neither kind, the
// device information cannot be opened, or memory runs out. The caller keeps `record` and
// `printer` alive and unmoved until the transform is closed.
VTX52_EXPORT TransformContext* OpenCommandTransform(void* record, void* printer);

// Runs function `code` (1 job start, 2 page start, 3 one band, 4 job end, 10-60 utility and
// setting jobs). `first` and `second` are accepted and ignored. 1 on success, 0 on failure;
// after a failure the context is good only for CloseCommandTransform.
VTX52_EXPORT int ExecCommandTransform(TransformContext* context, std::int32_t code, void* first,
                                      void* second);

// Releases the transform. 1, or 0 when the device information could not be closed (then nothing
// else is released). A null context gives 0.
VTX52_EXPORT int CloseCommandTransform(TransformContext* context);

#define VTX52_GD_API __attribute__((visibility("default")))

namespace vtx52::command {

// Function codes of ExecCommandTransform run by the rendering driver.
enum Code : std::int32_t {
  kJobStart = 1,
  kPageStart = 2,
  kBand = 3,
  kJobEnd = 4,
};

// Opens a transform on the rendering driver's device record (codes 1-4 print into the current
// job of `printer`). Null when the device record holds no signed DriverDevmode at byte 344, the
// device information cannot be opened, or memory runs out.
VTX52_GD_API TransformContext* OpenForDevice(std::span<std::uint8_t, kDeviceRecordSize> device,
                                             void* printer);

// Opens a transform on a job settings record (codes 10-60 send small command jobs; codes 1, 2
// and 4 do nothing, code 3 fails). Null when the record is not signed "VTX52".
VTX52_GD_API TransformContext* OpenForSettings(std::span<std::uint8_t, 1384> devmode,
                                               void* printer);

// Moves a transform opened on a device record to `device`, the record that carries the same job
// after a device reset within a document. From then on the transform reads its settings, paper,
// band geometry and state only from `device`, so the old record may be released. False, with
// nothing changed, for a transform opened on a job settings record or when `device` holds no
// signed DriverDevmode at byte 344.
VTX52_GD_API bool RebindToDevice(TransformContext* context,
                                 std::span<std::uint8_t, kDeviceRecordSize> device);

// The 32-bit value that code 20 sends; store it before running that code.
VTX52_GD_API void SetUtilityValue(TransformContext* context, std::uint32_t value);

}  // namespace vtx52::command
