// One document printed as one spooler job through the rendering driver: the job is started
// with its settings, the engine draws every page through the driver, and the job is delivered,
// or discarded when a page fails. The command line, the CUPS filter and the benchmarks print
// this way.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "vtx52/engine/page_source.h"
#include "vtx52/engine/print_job.h"
#include "vtx52/platform/spooler.h"
#include "vtx52/records.h"

namespace vtx52::render {

struct DocumentJob {
  std::string title;                       // UTF-8: the spooler's document name and the driver's
  std::span<const std::uint8_t> settings;  // the job settings record, kDevmodeSize bytes
  engine::Placement placement = engine::Placement::kAuto;
  std::function<void(int page, int count)> on_page;  // before each page is drawn
};

// Which step failed.
enum class DocumentStep {
  kNone,
  kStart,    // the spooler refused the job; nothing was printed
  kPages,    // a page failed; the job was discarded
  kDeliver,  // the pages were made but the job could not be delivered
};

struct DocumentResult {
  DocumentStep failed = DocumentStep::kNone;
  platform::Error spooler_error = platform::Error::kNone;  // for kStart and kDeliver
  int pages = 0;
  std::uint32_t job_id = 0;  // the spooler's job, once it was started
  std::string error;         // what failed
  bool ok() const { return failed == DocumentStep::kNone; }
};

DocumentResult PrintDocumentJob(platform::PrinterHandle& printer, engine::PageSource& source,
                                const DocumentJob& job);

}  // namespace vtx52::render
