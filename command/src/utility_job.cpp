// Starting, writing and ending the RAW jobs of the maintenance and setting codes.
#include "utility_job.h"

#include <string>

#include "transform_context.h"

namespace vtx52::command {

bool SendCommandJob(TransformContext& t, JobKind kind, std::span<const CommandStep> steps,
                    OnFailure onFailure) {
  platform::PrinterHandle* printer = t.printer.handle();
  if (printer == nullptr) return false;
  platform::DocInfo doc;
  doc.document_name = std::string(kind == JobKind::kSetting ? kSettingJobName : kUtilityJobName);
  doc.datatype = "RAW";
  // StartDoc reports failure as 0. Nothing has been written by then, so no document needs ending.
  if (printer->StartDoc(doc) == 0) return false;
  for (const auto& step : steps) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(4096);
    // Each step is written before the next one is built, so when a later step fails the earlier
    // commands are already in the job. kDrop aborts them; kEnd keeps them.
    if (!step(bytes) || !t.printer.Write(bytes)) {
      if (onFailure == OnFailure::kEnd) {
        printer->EndDoc();
      } else {
        printer->Abort();
      }
      return false;
    }
  }
  return printer->EndDoc();
}

}  // namespace vtx52::command
