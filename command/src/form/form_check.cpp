// Strict decoding of a form's recorded job before it is sent, and the whole check of a form
// file that the command line runs before it starts a job.
#include "form_check.h"

#include <vector>

#include "form_record_file.h"
#include "vtx52/command/form_usable.h"
#include "vtx52/stream/decoder.h"

namespace vtx52::command {

std::string CheckFormCommands(std::span<const std::uint8_t> file, const FormWalk& walk) {
  stream::Listener ignore;
  stream::DecodeOptions options;
  options.strict = true;
  options.keep_raster = false;
  stream::Decoder decoder(ignore, options);
  const auto fault = [](const stream::Fault& f) {
    return "the recorded job is malformed at offset " + std::to_string(f.offset) + ": " + f.reason;
  };
  std::size_t end = 0;
  for (const auto command : walk.send) {
    // Each piece lies in the file; offsets name the place there.
    const auto at = static_cast<std::size_t>(command.data() - file.data());
    const auto frame = stream::FrameCommand(command);
    if (frame.status != stream::FrameStatus::kComplete || frame.size != command.size())
      return fault({at + frame.at,
                    frame.reason.empty() ? "the command's length does not match" : frame.reason});
    if (auto f = decoder.Feed(command, at)) return fault(*f);
    end = at + command.size();
  }
  if (auto f = decoder.Finish(end)) return fault(*f);
  return {};
}

bool CheckFormFile(const std::filesystem::path& path, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadFormFile(path, bytes, error)) return false;
  const auto walked = WalkForm(bytes);
  if (!walked.walk) {
    *error = "'" + path.string() + "': " + walked.error;
    return false;
  }
  if (auto fault = CheckFormCommands(bytes, *walked.walk); !fault.empty()) {
    *error = "'" + path.string() + "': " + fault;
    return false;
  }
  return true;
}

}  // namespace vtx52::command
