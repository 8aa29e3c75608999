// vtx52 decode: lists, checks and draws the pages of a printer command stream file.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>
#include <vector>

#include "commands.h"
#include "exit_codes.h"
#include "vtx52/devinfo.h"
#include "vtx52/json_text.h"
#include "vtx52/paper_extent.h"
#include "vtx52/stream/decoder.h"
#include "vtx52/stream/format.h"
#include "vtx52/stream/png.h"

namespace vtx52::cli {
namespace {

namespace fs = std::filesystem;
using stream::Command;
using stream::DecodedPage;
using stream::Fault;

// Filled by the command-line options. Output keeps a reference to it, so it must outlive the
// decoding.
struct DecodeArgs {
  std::string file;
  bool check = false;
  bool json = false;
  std::string planes_dir;
};

// What the device information tells the decoder, when it can be read: the sub-command codes of
// its templates, and the largest paper a page may be printed on.
struct DeviceFacts {
  stream::SubCommandIds ids;
  stream::PaperLimits paper;
};

DeviceFacts ReadDeviceFacts() {
  DeviceFacts facts;
  // When the device information cannot be opened, the empty facts are returned and decoding goes
  // on without sub-command codes or a paper limit.
  const auto info = devinfo::DeviceInfo::Open(kDifmSubTemplates | kDifmValues1000);
  if (!info) return facts;
  // Scans sub-command identifiers 7000-7099. The first two bytes of each template, read
  // big-endian, are its code, which is mapped back to the identifier.
  for (std::uint32_t id = 7000; id < 7100; ++id) {
    const auto t = info->Template(id);
    if (t && t->size() >= 2) facts.ids.emplace(LoadBe16(t->data()), id);
  }
  // Without a maximum paper, the limits keep their default value.
  if (const auto extent = devinfo::MaxPaperDots(*info))
    facts.paper = {extent->width, extent->length};
  return facts;
}

// Prints commands as they are decoded, or gathers them for one JSON document, and writes the
// pictures of each page as soon as it ends.
class Output : public stream::Listener {
 public:
  Output(const DecodeArgs& args, stream::SubCommandIds ids) : args_(args), ids_(std::move(ids)) {}

  void OnCommand(const Command& c) override {
    ++commands_;
    // JSON mode gathers everything into one document written at the end. --check without JSON
    // prints nothing per command, only the final summary.
    if (args_.json) {
      json_["commands"].push_back(stream::CommandToJson(c, ids_));
    } else if (!args_.check) {
      std::cout << stream::DescribeCommand(c, ids_) << '\n';
    }
  }
  void OnPage(DecodedPage&& page) override {
    ++pages_;
    if (args_.json) {
      json_["pages"].push_back(stream::PageToJson(page));
    } else if (!args_.check) {
      std::cout << stream::DescribePage(page) << '\n';
    }
    // After the first picture failure no more pictures are written, but decoding goes on; the
    // error is reported in Finish.
    if (!args_.planes_dir.empty() && !picture_error_) {
      std::string error;
      if (!stream::WritePagePngs(page, args_.planes_dir, &error)) picture_error_ = error;
    }
  }
  // Warnings are printed in every non-JSON mode, including --check.
  void OnWarning(const Fault& f) override {
    if (args_.json) {
      json_["warnings"].push_back(stream::FaultToJson(f));
    } else {
      std::cout << "warning at offset " << f.offset << ": " << f.reason << '\n';
    }
  }

  // Called once after Decode, with its fault if any. A picture error is reported after the listing
  // and wins: it returns kFailed even when the stream also had a fault.
  int Finish(const std::optional<Fault>& fault) {
    if (args_.json) {
      json_["ok"] = !fault;
      // The JSON document always holds a "fault" key, set to the fault object or to null.
      json_["fault"] = fault ? stream::FaultToJson(*fault) : nlohmann::json(nullptr);
      json_["pageCount"] = pages_;
      std::cout << DumpJson(json_, 2) << '\n';
    } else if (fault) {
      std::cerr << args_.file << ": fault at offset " << fault->offset << ": " << fault->reason
                << '\n';
    } else if (args_.check) {
      std::cout << args_.file << ": well formed, " << commands_ << " commands, " << pages_
                << " pages\n";
    }
    if (picture_error_) {
      std::cerr << *picture_error_ << '\n';
      return kFailed;
    }
    // A fault is malformed input, whether it is listed, checked or written as JSON.
    return fault ? kBadInput : kOk;
  }

 private:
  const DecodeArgs& args_;
  const stream::SubCommandIds ids_;
  nlohmann::json json_ = {{"commands", nlohmann::json::array()},
                          {"pages", nlohmann::json::array()},
                          {"warnings", nlohmann::json::array()}};
  std::size_t commands_ = 0;
  std::size_t pages_ = 0;
  std::optional<std::string> picture_error_;
};

int RunDecode(const DecodeArgs& args) {
  std::error_code ec;
  // The status is queried with an error code, so a missing path gives a message and an exit code
  // rather than an exception.
  const auto status = fs::status(args.file, ec);
  if (!fs::exists(status)) {
    std::cerr << "vtx52 decode: " << args.file << ": no such file\n";
    return kNotFound;
  }
  if (!fs::is_regular_file(status)) {
    std::cerr << "vtx52 decode: " << args.file
              << (fs::is_directory(status) ? ": is a directory, not a command stream\n"
                                           : ": is not a regular file\n");
    // A path that exists but is not a regular file counts as bad input, unlike a missing one,
    // which is kNotFound.
    return kBadInput;
  }
  std::ifstream in(args.file, std::ios::binary);
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  // Only a hard read error is reported here; an empty file reads as zero bytes and still goes to
  // the decoder.
  if (in.bad()) {
    std::cerr << "vtx52 decode: " << args.file << ": cannot be read\n";
    return kBadInput;
  }
  if (!args.planes_dir.empty()) {
    // The error code is not checked; the directory test after it covers both a failed creation and
    // a directory that already existed.
    fs::create_directories(args.planes_dir, ec);
    if (!fs::is_directory(args.planes_dir)) {
      std::cerr << "vtx52 decode: cannot create the directory " << args.planes_dir << '\n';
      return kFailed;
    }
  }
  DeviceFacts facts = ReadDeviceFacts();
  stream::DecodeOptions options;
  // --check makes the decoder strict, and raster data is kept only when pages are to be drawn.
  options.strict = args.check;
  options.keep_raster = !args.planes_dir.empty();
  // The paper limits are copied out before facts.ids is moved into Output on the next line.
  options.paper = facts.paper;
  Output out(args, std::move(facts.ids));
  const auto fault = stream::Decode(data, out, options);
  return out.Finish(fault);
}

}  // namespace

void AddDecodeCommand(CLI::App& app, int& exit_code) {
  auto args = std::make_shared<DecodeArgs>();
  CLI::App* cmd = app.add_subcommand(
      "decode", "List the commands of a printer command stream file, check it, draw its pages");
  cmd->add_option("file", args->file, "command stream file (.prn)")->required();
  cmd->add_flag("--check", args->check,
                "check the framing strictly; report the first fault with its offset (exit 4)");
  cmd->add_flag("--json", args->json, "write the decoded commands and pages as JSON");
  cmd->add_option(
      "--planes", args->planes_dir,
      "write each page's ink planes and a composite preview as PNG into this directory");
  cmd->callback([args, &exit_code] { exit_code = RunDecode(*args); });
}

}  // namespace vtx52::cli
