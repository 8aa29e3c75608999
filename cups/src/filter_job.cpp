// A filter job: raster header -> job settings -> engine document loop -> command stream.
#include "vtx52/cups/filter_job.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include "job_printer.h"
#include "vtx52/cups/printer_model.h"
#include "vtx52/engine/print_job.h"
#include "vtx52/render/print_document.h"

namespace vtx52::cups {
namespace {

// Only the white, sRGB-grey and black colour spaces count as grey; RGB, CMYK and the others do
// not.
bool IsGrey(cups_cspace_t space) {
  return space == CUPS_CSPACE_W || space == CUPS_CSPACE_SW || space == CUPS_CSPACE_K;
}

// A one-line summary of the mapped settings for the debug log.
std::string Describe(const DevmodeView& d) {
  return "paper " + std::to_string(d.dmPaperSize()) + ", " + std::to_string(d.dmPrintQuality()) +
         " dpi, " + (d.planeCount() == 1 ? "black only" : "colour") + ", media " +
         std::to_string(d.mediaKey()) + ", halftoning " + std::to_string(d.halftoneMethod()) +
         ", copies " + std::to_string(d.dmCopies());
}

}  // namespace

// Reads only the first header, then closes both the raster stream and the descriptor before
// returning.
std::optional<RasterPage> ReadFirstRasterPage(const std::filesystem::path& raster,
                                              std::string* error) {
  const int fd = open(raster.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open the raster " + raster.string();
    return std::nullopt;
  }
  cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_READ);
  cups_page_header2_t h{};
  // A file that cupsRasterOpen refuses and a stream with no page header get the same message.
  const bool ok = r != nullptr && cupsRasterReadHeader2(r, &h) != 0;
  if (r) cupsRasterClose(r);
  close(fd);
  if (!ok) {
    *error = "the input is not CUPS raster, or holds no page";
    return std::nullopt;
  }
  RasterPage page;
  // strnlen stops at the array's size, so a name that fills the field without a terminator cannot
  // overrun it.
  page.page_size_name.assign(h.cupsPageSizeName,
                             strnlen(h.cupsPageSizeName, sizeof h.cupsPageSizeName));
  // The float cupsPageSize is used when it is positive, otherwise the whole-point PageSize. For
  // example, cupsPageSize of 0 with PageSize 283 gives 283.
  page.width_pt = h.cupsPageSize[0] > 0 ? h.cupsPageSize[0] : h.PageSize[0];
  page.length_pt = h.cupsPageSize[1] > 0 ? h.cupsPageSize[1] : h.PageSize[1];
  page.x_dpi = static_cast<int>(h.HWResolution[0]);
  page.y_dpi = static_cast<int>(h.HWResolution[1]);
  page.media_type.assign(h.MediaType, strnlen(h.MediaType, sizeof h.MediaType));
  page.grey = IsGrey(h.cupsColorSpace);
  return page;
}

// The steps run in order, and the first one that fails returns, having written its own message
// into outcome.error, with ok still false.
FilterOutcome RunFilterJob(const FilterRequest& request, int out_fd, const FilterReport& report) {
  FilterOutcome outcome;
  const auto page = ReadFirstRasterPage(request.raster, &outcome.error);
  if (!page) return outcome;
  auto printer =
      JobPrinter::Make(request.queue, request.work_dir, request.state_dir, out_fd, &outcome.error);
  if (!printer) return outcome;
  report.debug(printer->from_store()
                   ? "printer data from the store entry \"" + request.queue + "\""
                   : "no store entry \"" + request.queue + "\": installation defaults");
  auto model = LoadPpdModel(&printer->handle(), &outcome.error);
  if (!model) return outcome;
  OptionMap ppd_defaults;
  // With no PPD path, the PPD-default step maps nothing.
  if (!request.ppd.empty()) {
    auto read = ReadPpdDefaults(request.ppd, &outcome.error);
    if (!read) return outcome;
    ppd_defaults = std::move(*read);
  }
  // The view writes into this copy, so the model's defaults stay untouched, and job.settings takes
  // the bytes only after the mapping.
  DevmodeBytes devmode = model->defaults;
  const DevmodeView d(devmode.data());
  const auto notes =
      ApplyJobSettings(*model, ppd_defaults, request.options, page, request.copies, d);
  for (const auto& n : notes.ignored) report.debug("ignored: " + n);
  if (!notes.refused.empty()) {
    outcome.error = notes.refused;
    return outcome;
  }
  report.debug("job settings: " + Describe(d));

  auto source = engine::OpenPageSource(request.raster, &outcome.error);
  if (!source) return outcome;
  render::DocumentJob job;
  job.title = request.title;
  job.settings = devmode;
  // The copies come from the mapped record rather than from request.copies.
  const int copies = d.dmCopies();
  int last_page = 0;
  // A page's PAGE line goes out only when the next page starts. With three pages, starting page 2
  // reports page 1 and starting page 3 reports page 2; page 3 is reported only after the job
  // succeeds.
  job.on_page = [&](int n, int count) {
    if (last_page > 0) report.page(last_page, copies);
    last_page = n;
    report.info("Printing page " + std::to_string(n) + " of " + std::to_string(count));
  };
  const auto result = render::PrintDocumentJob(printer->handle(), *source, job);
  if (!result.ok()) {
    outcome.error = result.error;
    return outcome;
  }
  if (last_page > 0) report.page(last_page, copies);
  outcome.ok = true;
  outcome.pages = result.pages;
  return outcome;
}

}  // namespace vtx52::cups
