// Installing the printer as a CUPS queue: the generated PPD, the filter in CUPS's ServerBin and
// the queue added with lpadmin; and removing the queue again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vtx52::cups {

struct InstallRequest {
  std::string queue;
  std::string uri;                  // empty: from the port of the store's printer `queue`
  std::filesystem::path serverbin;  // CUPS's ServerBin; empty: see ServerBinFor
  std::string server;               // CUPS server for lpadmin (-h); empty: the default
  std::filesystem::path bin_dir;    // where rastertovtx52, the libraries and the .dif are
  std::filesystem::path state_dir;  // the package's printer store; empty: the default one
};

enum class InstallError { kNone, kFailed, kUsage, kNotFound, kNoAccess };

struct InstallResult {
  InstallError error = InstallError::kNone;
  std::string message;
  std::filesystem::path filter;  // the filter as CUPS runs it
};

// The PPD text for the queue: from the store's printer `queue` when there is one, else from the
// device information. nullopt with a message when the device information cannot be read.
std::optional<std::string> PpdForQueue(const std::string& queue,
                                       const std::filesystem::path& state_dir, std::string* error);

// Checks that the store (the default one when `state_dir` is empty) exists and, when `queue` is
// not empty, holds that printer; the error says which is missing or refused.
InstallResult CheckStorePrinter(const std::string& queue, const std::filesystem::path& state_dir);

InstallResult InstallQueue(const InstallRequest& request);
InstallResult RemoveQueue(const std::string& queue, const std::string& server);

// Why CUPS would refuse `name` as a queue name, saying which characters are allowed; nullopt
// when it is a good name.
std::optional<std::string> QueueNameProblem(const std::string& name);

// The ServerBin the filter goes into: --serverbin, else $CUPS_SERVERBIN, else the system's for
// the system's scheduler; nullopt (with the reason) for another server without --serverbin.
std::optional<std::filesystem::path> ServerBinFor(const InstallRequest& request,
                                                  std::string* error);

// The CUPS device URI for a port of the package's spooler ("socket://h:p", "file:PATH").
std::optional<std::string> UriForPort(const std::string& port);

}  // namespace vtx52::cups
