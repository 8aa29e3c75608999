// Requests of status sessions and control connections, answered by the virtual printer.
#include "session.h"

#include <algorithm>
#include <sstream>
#include <variant>

#include "job_decode.h"
#include "vtx52/port_protocol.h"

namespace vtx52::printer {
namespace {

// Appends a header built by pc::ReplyHeaderLine from the body size, then the body, to `c.out`.
// Once `c.stalled` is set, every later reply on this connection is dropped. For example, with a
// 10-byte body while the printer is stalling, the header announces 10 bytes but only 5 follow.
void Reply(Connection& c, const VirtualPrinter& printer, bool ok, const std::string& body) {
  if (c.stalled) return;
  const std::string head = pc::ReplyHeaderLine(ok, body.size());
  if (printer.Stalling()) {
    // Send the header and half the body, then fall silent: a printer that stops mid-reply.
    c.out += head + body.substr(0, body.size() / 2);
    c.stalled = true;
    return;
  }
  c.out += head + body;
}

// The bytes of complete commands at the start of `bytes`; nothing when a command is malformed.
std::optional<std::size_t> CompleteCommands(std::span<const std::uint8_t> bytes,
                                            std::string& error) {
  // Frames one command at a time and returns the offset where the first incomplete command starts.
  // A result of 0 means not even one command is complete yet. An error offset counts from the
  // start of `bytes`.
  std::size_t at = 0;
  while (at < bytes.size()) {
    const stream::Frame f = stream::FrameCommand(bytes.subspan(at));
    if (f.status == stream::FrameStatus::kNeedMore) break;
    if (f.status == stream::FrameStatus::kBad) {
      error = "offset " + std::to_string(at + f.at) + ": " + f.reason;
      return std::nullopt;
    }
    at += f.size;
  }
  return at;
}

// Commands written on the status channel may come in pieces (a request's prefix, then the
// request): complete commands are applied, the start of an unfinished one waits for the rest.
std::string WriteCommands(Connection& c, std::span<const std::uint8_t> bytes,
                          VirtualPrinter& printer, const CommandTemplates& templates,
                          std::int64_t now, bool& ok) {
  // `c.written` collects bytes across WRITE requests, so a command split over two WRITEs is framed
  // as a whole.
  c.written.insert(c.written.end(), bytes.begin(), bytes.end());
  std::string error;
  const auto complete = CompleteCommands(c.written, error);
  // Both malformed framing and held bytes beyond kMaxBody drop everything held; the reply text
  // tells the two cases apart.
  if (!complete || c.written.size() > pc::kMaxBody) {
    c.written.clear();
    ok = false;
    return complete ? "unfinished command longer than " + std::to_string(pc::kMaxBody) : error;
  }
  // Nothing complete yet, so the reply has an empty body and `ok` stays true while the bytes wait.
  if (*complete == 0) return "";
  const std::vector<std::uint8_t> ready(c.written.begin(), c.written.begin() + *complete);
  // Only the complete prefix is removed; an unfinished tail stays for the next WRITE.
  c.written.erase(c.written.begin(), c.written.begin() + static_cast<std::ptrdiff_t>(*complete));
  auto decoded = DecodeJob(ready, templates, pc::kMaxBody * 8);
  if (auto* e = std::get_if<StreamError>(&decoded)) {
    ok = false;
    return "offset " + std::to_string(e->offset) + ": " + e->reason;
  }
  auto& job = std::get<JobModel>(decoded);
  // Only commands that yield no pages, no operations and no utility kind are submitted from this
  // channel.
  if (!job.pages.empty() || !job.operations.empty() || job.utility_kind) {
    ok = false;
    return "pages and operations go to the printer as a job, not on the status channel";
  }
  ok = printer.Submit(std::move(job), now, false).accepted;
  return ok ? "" : "refused";
}

// One request line and its payload: false when more bytes are needed.
bool ServeOne(Connection& c, VirtualPrinter& printer, const CommandTemplates& templates,
              std::int64_t now) {
  const auto nl = std::find(c.in.begin(), c.in.end(), '\n');
  // With no newline yet, more than kMaxLine buffered bytes get an error reply, close after sending
  // and drop the input. Returning false ends the caller's loop.
  if (nl == c.in.end()) {
    if (c.in.size() > pc::kMaxLine) {
      Reply(c, printer, false, "request line too long");
      c.close_after_send = true;
      c.in.clear();
    }
    return false;
  }
  const std::string line(c.in.begin(), nl);
  const std::size_t head = static_cast<std::size_t>(nl - c.in.begin()) + 1;
  std::istringstream words(line);
  std::string verb, arg;
  // Only the first two words are read; extra words are ignored and a missing argument leaves `arg`
  // empty.
  words >> verb >> arg;
  std::size_t consumed = head;
  std::string body;
  bool ok = true;
  if (verb == pc::kVerbWrite) {
    const auto n = pc::ParseLength(arg);
    if (!n || *n > pc::kMaxBody) {
      Reply(c, printer, false, "bad WRITE length");
      c.close_after_send = true;
      c.in.clear();
      return false;
    }
    // Until all n payload bytes are here, `c.in` is left untouched, so the same line is parsed
    // again when more arrive.
    if (c.in.size() - head < *n) return false;
    consumed += *n;
    body = WriteCommands(c, {c.in.data() + head, *n}, printer, templates, now, ok);
  } else if (verb == pc::kVerbStatus) {
    const auto text = printer.StatusText(now);
    body.assign(text.begin(), text.end());
  } else if (verb == pc::kVerbDeviceId) {
    body = printer.DeviceId();
  } else if (verb == pc::kVerbReset) {
    const auto code = pc::ParseLength(arg);
    // A failed parse and a code the printer refuses both give "unknown reset code".
    ok = code && printer.Reset(static_cast<int>(*code), now);
    if (!ok) body = "unknown reset code";
  } else {
    ok = false;
    // The echoed verb is cut to 16 characters, so the reply stays short.
    body = "unknown request: " + verb.substr(0, 16);
  }
  c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(consumed));
  // The request is consumed and counted even when the printer is not answering; in that case no
  // reply is queued.
  if (printer.Answering(now)) Reply(c, printer, ok, body);
  return true;
}

}  // namespace

// Stops when a close is pending, when queued output reaches `max_output`, or when ServeOne needs
// more bytes. Overlong or bad requests are not counted in `requests_done`.
void ServeStatusRequests(Connection& c, VirtualPrinter& printer, const CommandTemplates& templates,
                         std::int64_t now, std::size_t max_output) {
  while (!c.close_after_send && c.out.size() < max_output && ServeOne(c, printer, templates, now))
    ++c.requests_done;
}

void ServeControlRequests(Connection& c, VirtualPrinter& printer, std::int64_t now) {
  constexpr std::size_t kMaxControlLine = 256;
  // Unlike the status loop, this has no output cap: every complete line is answered in turn.
  for (;;) {
    const auto nl = std::find(c.in.begin(), c.in.end(), '\n');
    if (nl == c.in.end()) {
      if (c.in.size() > kMaxControlLine) {
        c.out += "{\"error\":\"control line too long\"}\n";
        c.close_after_send = true;
        c.in.clear();
      }
      return;
    }
    std::istringstream line(std::string(c.in.begin(), nl));
    // The line and its newline leave `c.in` before Control runs.
    c.in.erase(c.in.begin(), nl + 1);
    std::vector<std::string> words;
    for (std::string w; line >> w;) words.push_back(w);
    bool ok = true;
    c.out += printer.Control(words, now, ok) + "\n";
    ++c.requests_done;
  }
}

}  // namespace vtx52::printer
