// vtx52 jobs and vtx52 cancel: the jobs of the printers, and taking jobs away again.
#include <pwd.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "exit_codes.h"
#include "job_words.h"
#include "vtx52/platform/spooler.h"

namespace vtx52::cli {
namespace {

using platform::Access;
using platform::Error;
using platform::JobInfo;

// Prints "program: message" to standard error and returns code, so a caller can report and return,
// or record the code, in one step.
int Fail(const char* program, int code, const std::string& message) {
  std::cerr << program << ": " << message << "\n";
  return code;
}

// Maps spooler errors to exit codes; any error not listed here gives kFailed.
int ExitFor(Error e) {
  switch (e) {
    case Error::kNotFound:
      return kNotFound;
    case Error::kAccessDenied:
      return kNoAccess;
    case Error::kInvalidArgument:
      return kUsage;
    case Error::kDamaged:
      return kBadInput;
    default:
      return kFailed;
  }
}

std::string UserName(uid_t uid) {
  passwd pw{};
  passwd* found = nullptr;
  char buffer[1024];
  // Falls back to the numeric uid when the user is unknown or the entry does not fit the 1024-byte
  // buffer.
  if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found) return pw.pw_name;
  return std::to_string(uid);
}

// The store keeps the time in UTC; the user reads it in local time.
std::string LocalTime(const std::string& utc) {
  std::tm tm{};
  // Expects "YYYY-MM-DD HH:MM:SS"; text in any other form is shown unchanged.
  if (!::strptime(utc.c_str(), "%Y-%m-%d %H:%M:%S", &tm)) return utc;
  // timegm reads the parsed fields as UTC; mktime would take them as local time and shift the
  // result.
  const std::time_t t = ::timegm(&tm);
  std::tm local{};
  char text[32];
  // Seconds are dropped from the shown time, and on any failure the stored text is returned as it
  // is.
  if (!::localtime_r(&t, &local) || !std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local))
    return utc;
  return text;
}

struct JobsArgs {
  std::string printer;
  bool all = false;
};

int ListJobs(const JobsArgs& args) {
  constexpr const char* kProgram = "vtx52 jobs";
  platform::ErrorInfo error;
  // Opened with default options; on failure the reason comes back through error.
  auto spooler = platform::Spooler::Open({}, &error);
  if (!spooler)
    return Fail(kProgram, ExitFor(error.code), "the spooler cannot be opened: " + error.message);
  std::vector<std::string> printers;
  if (!args.printer.empty()) {
    printers.push_back(args.printer);
  } else {
    // With no printer named, every printer the spooler lists is shown.
    for (const auto& p : spooler->EnumPrinters()) printers.push_back(p.printer_name);
  }
  std::vector<std::vector<std::string>> rows = {
      {"JOB", "STATE", "OWNER", "SIZE", "SUBMITTED", "DOCUMENT"}};
  // Runs parallel to rows: reasons[r] is printed under rows[r], and the header row has none.
  std::vector<std::string> reasons = {""};
  for (const auto& name : printers) {
    auto printer = spooler->OpenPrinter(name, Access::kUse);
    // A single printer that cannot be opened ends the whole listing with its error, even if other
    // printers were already read.
    if (!printer) {
      const auto& e = spooler->last_error();
      return Fail(kProgram, ExitFor(e.code),
                  e.code == Error::kNotFound ? "printer '" + name + "' does not exist" : e.message);
    }
    const auto info = printer->GetInfo();
    // The spooler's own spelling of the printer name is preferred over what the user typed.
    const std::string shown = info ? info->printer_name : name;
    for (const auto& job : printer->Jobs()) {
      // Without --all, finished jobs are left out.
      if (!args.all && JobIsFinished(job.status)) continue;
      rows.push_back({shown + "-" + std::to_string(job.id), JobStateWord(job.status),
                      UserName(job.owner), SizeInWords(job.size), LocalTime(job.submitted),
                      job.document_name});
      reasons.push_back(job.status_text.value_or(""));
    }
  }
  // Only the header row is present, so there is nothing to list.
  if (rows.size() == 1) {
    std::cout << (args.all ? "No jobs" : "No jobs waiting or printing")
              << (args.printer.empty() ? "" : " on " + args.printer)
              << (args.all ? "" : " (--all lists finished jobs too)") << "\n";
    return kOk;
  }
  // Each column is as wide as its longest cell, header included.
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      line += rows[r][i];
      // Two spaces follow each column except the last, which is not padded.
      if (i + 1 < rows[r].size()) line += std::string(widths[i] - rows[r][i].size() + 2, ' ');
    }
    std::cout << line << "\n";
    if (!reasons[r].empty()) std::cout << "    " << reasons[r] << "\n";
  }
  return kOk;
}

// "12" or "PRINTER-12" (the form vtx52 print and vtx52 jobs show).
struct JobName {
  std::string printer;
  std::uint32_t id = 0;
};

std::optional<JobName> ParseJobName(const std::string& text) {
  // Splits at the last dash, so "my-printer-12" gives printer "my-printer" and job 12. "-12" gives
  // an empty printer, the same as "12".
  const auto dash = text.rfind('-');
  const std::string digits = dash == std::string::npos ? text : text.substr(dash + 1);
  JobName name;
  if (dash != std::string::npos) name.printer = text.substr(0, dash);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), name.id);
  // Rejects an empty number, any non-digit character, values beyond 32 bits, and job 0.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || name.id == 0)
    return std::nullopt;
  return name;
}

struct CancelArgs {
  std::vector<std::string> jobs;
  std::string all_of;
};

// Cancels one job; prints what happened. The exit code that fits.
int CancelOne(platform::PrinterHandle& printer, const JobInfo& job) {
  constexpr const char* kProgram = "vtx52 cancel";
  const std::string shown = job.printer_name + "-" + std::to_string(job.id);
  // A finished job is not sent to the spooler, but this still counts as a failure.
  if (JobIsFinished(job.status))
    return Fail(kProgram, kFailed,
                "job " + shown + " is already " + JobStateWord(job.status) + ": nothing to cancel");
  if (!printer.SetJob(job.id, platform::JobControl::kCancel)) {
    const auto& e = printer.last_error();
    std::string why = e.message;
    // Access denied gets a message naming the owner; other errors keep the spooler's text.
    if (e.code == Error::kAccessDenied)
      why = "job " + shown + " belongs to " + UserName(job.owner) +
            "; only its owner or an administrator may cancel it";
    return Fail(kProgram, ExitFor(e.code), why);
  }
  std::cout << "Cancelled job " << shown << " (" << job.document_name << ")\n";
  return kOk;
}

int Cancel(const CancelArgs& args) {
  constexpr const char* kProgram = "vtx52 cancel";
  // Exactly one of job names or -a must be given; both or neither is a usage error.
  if (args.jobs.empty() == args.all_of.empty())
    return Fail(kProgram, kUsage,
                "name the jobs to cancel, or all jobs of a printer with -a PRINTER");
  platform::ErrorInfo error;
  auto spooler = platform::Spooler::Open({}, &error);
  if (!spooler)
    return Fail(kProgram, ExitFor(error.code), "the spooler cannot be opened: " + error.message);
  int code = kOk;
  // The first failing job decides the exit code, and later jobs are still tried.
  auto keep_first = [&code](int c) {
    if (code == kOk) code = c;
  };
  if (!args.all_of.empty()) {
    auto printer = spooler->OpenPrinter(args.all_of, Access::kUse);
    if (!printer) {
      const auto& e = spooler->last_error();
      return Fail(
          kProgram, ExitFor(e.code),
          e.code == Error::kNotFound ? "printer '" + args.all_of + "' does not exist" : e.message);
    }
    // Finished jobs are skipped. Each other job is cancelled on its own, so one failure does not
    // stop the rest.
    int cancelled = 0;
    for (const auto& job : printer->Jobs()) {
      if (JobIsFinished(job.status)) continue;
      const int c = CancelOne(*printer, job);
      keep_first(c);
      if (c == kOk) ++cancelled;
    }
    // The "no jobs" line appears only when nothing was cancelled and nothing failed.
    if (cancelled == 0 && code == kOk)
      std::cout << "No jobs waiting or printing on " << args.all_of << "\n";
    return code;
  }
  for (const auto& text : args.jobs) {
    const auto name = ParseJobName(text);
    if (!name) {
      keep_first(Fail(kProgram, kUsage,
                      "'" + text +
                          "' is not a job: give its number or PRINTER-NUMBER as "
                          "vtx52 jobs shows it"));
      continue;
    }
    // The job is looked up by its number across all printers.
    auto job = spooler->FindJob(name->id);
    // A printer named with the number must be the job's own.
    if (job && !name->printer.empty() && !EqualNoCase(name->printer, job->printer_name))
      job.reset();
    if (!job) {
      keep_first(Fail(kProgram, kNotFound, "there is no job " + text));
      continue;
    }
    // The printer is taken from the job itself, whether or not the user named one.
    auto printer = spooler->OpenPrinter(job->printer_name, Access::kUse);
    if (!printer) {
      keep_first(
          Fail(kProgram, ExitFor(spooler->last_error().code), spooler->last_error().message));
      continue;
    }
    keep_first(CancelOne(*printer, *job));
  }
  return code;
}

}  // namespace

void AddJobsCommand(CLI::App& app, int& exit_code) {
  auto args = std::make_shared<JobsArgs>();
  auto* cmd = app.add_subcommand(
      "jobs", "List the jobs waiting or printing, with their state, owner, size and time");
  // An empty PRINTER means every printer.
  cmd->add_option("PRINTER", args->printer,
                  "Only the jobs of this printer (default: every printer)");
  cmd->add_flag("-a,--all", args->all,
                "Also the jobs that are printed or cancelled (the last 200 of each printer)");
  cmd->footer(
      "States: receiving (still being written), pending, held, printing, stopped (the delivery "
      "failed; the job is kept and its reason shown below it), cancelling, printed, cancelled.");
  cmd->callback([args, &exit_code] { exit_code = ListJobs(*args); });
}

void AddCancelCommand(CLI::App& app, int& exit_code) {
  auto args = std::make_shared<CancelArgs>();
  auto* cmd = app.add_subcommand("cancel", "Cancel jobs");
  cmd->add_option("JOB", args->jobs,
                  "Jobs to cancel: the number or PRINTER-NUMBER that vtx52 print and vtx52 jobs "
                  "show");
  cmd->add_option("-a,--all", args->all_of, "Cancel every job waiting or printing on PRINTER")
      ->type_name("PRINTER");
  cmd->footer(
      "Users may cancel their own jobs; the owner of the printer store, root and members of its "
      "admin group may cancel any job.");
  cmd->callback([args, &exit_code] { exit_code = Cancel(*args); });
}

}  // namespace vtx52::cli
