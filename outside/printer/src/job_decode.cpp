// Turning a received command stream into a job the virtual printer can run, strictly.
#include "job_decode.h"

#include <cstdio>

#include "cutter.h"

namespace vtx52::printer {
namespace {

constexpr std::uint8_t kRecordRequest = 0x72;  // bare sub-command 'r' NN: report record NN

// Renders a sub-command code as 0x and four uppercase hex digits for refusal messages; the 8-byte
// buffer holds those six characters and the terminator.
std::string Hex(std::uint16_t code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", code);
  return buf;
}

// Sorts one m command's sub-commands into the job in stream order and stops at the first that
// cannot be taken; the caller then returns that error and drops the whole job, so a half-filled
// `job` is never used.
std::optional<StreamError> TakeSetting(const stream::Setting& setting,
                                       const CommandTemplates& templates, JobModel& job) {
  for (const auto& sub : setting.subs) {
    // A high byte of kRecordRequest makes a record request whose low byte is the record number,
    // e.g. 0x721D asks for record 29; such a request must carry no data.
    if ((sub.code >> 8) == kRecordRequest) {
      if (!sub.data.empty()) return StreamError{sub.offset, "record request carries data"};
      job.record_requests.push_back(static_cast<std::uint8_t>(sub.code));
      continue;
    }
    const auto id = templates.SubCommandTemplate(sub.code);
    // A sub-command whose data is 24 bytes per peaks block plus 4 (3 blocks: 76 bytes) is taken as
    // the page's dot-count table only when its code has no template or maps to 7002 or 7004. This
    // test comes before the unknown-code refusal so that such a table is not refused.
    const bool peaks = setting.peaks && sub.data.size() == 24u * setting.peaks->blocks + 4;
    if (peaks && (!id || *id == 7002 || *id == 7004)) continue;  // the page's dot-count table
    if (!id) return StreamError{sub.offset, "unknown sub-command " + Hex(sub.code)};
    job.sub_commands.push_back({*id, sub.code, sub.data});
  }
  return std::nullopt;
}

}  // namespace

std::variant<JobModel, StreamError> DecodeJob(Bytes bytes, const CommandTemplates& templates,
                                              std::size_t max_raster_bytes) {
  stream::DecodeOptions bounds;
  bounds.max_raster_bytes = max_raster_bytes;
  return DecodeJob(bytes, templates, bounds);
}

std::variant<JobModel, StreamError> DecodeJob(Bytes bytes, const CommandTemplates& templates,
                                              stream::DecodeOptions bounds) {
  // Strict decoding and kept raster are forced on the caller's copy of the bounds, since the pages
  // handed on to the job must carry their raster.
  bounds.strict = true;
  bounds.keep_raster = true;
  stream::DecodeResult r = stream::DecodeAll(bytes, bounds);
  if (r.fault) return *r.fault;
  if (r.commands.empty()) return StreamError{0, "the stream holds no command"};
  JobModel job;
  for (const auto& c : r.commands) {
    // Templates match against the command's whole bytes, from its offset for its size.
    const Bytes whole = bytes.subspan(c.offset, c.size);
    if (c.letter == 'c') {
      const auto selector = templates.OperationSelector(whole);
      if (!selector) return StreamError{c.offset, "operation command matches no known operation"};
      job.operations.push_back(*selector);
    } else if (c.letter == 'z') {
      const auto kind = templates.UtilityKind(whole);
      if (!kind) return StreamError{c.offset, "utility command matches no known utility print"};
      // A later z command replaces the kind of an earlier one.
      job.utility_kind = *kind;
    } else if (c.letter == 'm' && c.setting) {
      if (auto e = TakeSetting(*c.setting, templates, job)) return *e;
    } else if (c.letter == 's' && c.end && c.end->type == 2) {
      job.cut_after_last = (c.end->flags & kEndCutLast) != 0;
    }
  }
  job.pages = std::move(r.pages);
  return job;
}

}  // namespace vtx52::printer
