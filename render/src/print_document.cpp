// StartDoc, the engine's document loop through the driver, then EndDoc, or Abort on a failure.
#include "vtx52/render/print_document.h"

#include "vtx52/render/driver.h"
#include "vtx52/utf16.h"

namespace vtx52::render {

DocumentResult PrintDocumentJob(platform::PrinterHandle& printer, engine::PageSource& source,
                                const DocumentJob& job) {
  DocumentResult result;
  // The size is checked before StartDoc, so a wrong-sized record never opens a spooler job.
  if (job.settings.size() != kDevmodeSize) {
    result.failed = DocumentStep::kStart;
    result.error = "the job settings hold " + std::to_string(job.settings.size()) +
                   " bytes instead of " + std::to_string(kDevmodeSize);
    return result;
  }
  platform::DocInfo doc;
  doc.document_name = job.title;
  // The spooler gets its own copy of the settings bytes along with the title.
  doc.devmode.emplace(job.settings.begin(), job.settings.end());
  result.job_id = printer.StartDoc(doc);
  if (result.job_id == 0) {
    result.failed = DocumentStep::kStart;
    result.spooler_error = printer.last_error().code;
    result.error = "the job cannot be started: " + printer.last_error().message;
    return result;
  }
  engine::PrintOptions options;
  // The engine reads the settings through a pointer into job, so job must outlive PrintDocument.
  options.devmode = job.settings.data();
  options.printer = &printer;
  options.placement = job.placement;
  options.document_name = Utf8ToUtf16(job.title);
  options.on_page = job.on_page;
  const auto printed = engine::PrintDocument(DrvEnableDriver, source, options);
  // The page count is reported even when printing fails.
  result.pages = printed.pages;
  if (!printed.ok) {
    // A failed page loop aborts the spooler job rather than ending it, so a partial document is
    // not delivered.
    printer.Abort();
    result.failed = DocumentStep::kPages;
    result.error = printed.error;
    return result;
  }
  // A failed EndDoc keeps the job id and the page count in the result.
  if (!printer.EndDoc()) {
    result.failed = DocumentStep::kDeliver;
    result.spooler_error = printer.last_error().code;
    result.error = "the job could not be delivered: " + printer.last_error().message;
  }
  return result;
}

}  // namespace vtx52::render
