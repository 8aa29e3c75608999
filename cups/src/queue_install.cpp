// Queue installation: PPD, filter bundle in ServerBin, lpadmin.
#include "vtx52/cups/queue_install.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "vtx52/cups/ppd_writer.h"
#include "vtx52/cups/printer_model.h"
#include "vtx52/cups/queue_store.h"

// The calling process's environment, passed unchanged to the spawned program.
extern char** environ;

namespace vtx52::cups {
namespace {

namespace fs = std::filesystem;

constexpr char kDefaultServerBin[] = "/usr/lib/cups";
// The filter's own folder in ServerBin: the filter finds its libraries and the device
// information beside itself.
constexpr char kBundleDir[] = "vtx52";
constexpr char kVersion[] = "0.1.0";
// What CUPS takes as a queue name.
constexpr std::size_t kMaxQueueName = 127;
constexpr char kRefusedInQueueName[] = "/\\#?'\"";

InstallResult Fail(InstallError e, std::string message) {
  return {e, std::move(message), {}};
}

// Runs a program with an argument vector; its exit code, or -1 (standard error in *err).
int Run(const std::vector<std::string>& argv, std::string* err) {
  // mkstemp replaces the trailing XXXXXX in place, so path must be a writable copy. The file is
  // made in the system's temporary folder.
  char tmpl[] = "vtx52-lpadmin-XXXXXX";
  const fs::path log = fs::temp_directory_path() / tmpl;
  std::string path = log.string();
  const int fd = mkstemp(path.data());
  if (fd < 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both standard output and standard error of the child go to the temporary file, so *err ends up
  // holding both.
  posix_spawn_file_actions_adddup2(&actions, fd, 1);
  posix_spawn_file_actions_adddup2(&actions, fd, 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int status = -1;
  // If the spawn fails, pid stays -1 and status is never filled in, which makes the result -1.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0)
    waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fd);
  std::ifstream in(path);
  err->assign(std::istreambuf_iterator<char>(in), {});
  fs::remove(path);
  // A child ended by a signal also yields -1. Only a normal exit reports its code.
  return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Copies the filter, the package's libraries and the device information into ServerBin's
// bundle folder (root's, not writable by others, as cupsd demands) and links the filter in.
InstallResult InstallFilter(const fs::path& bin_dir, const fs::path& serverbin) {
  const fs::path bundle = serverbin / kBundleDir;
  const fs::path filter = serverbin / "filter" / kFilterName;
  std::error_code ec;
  if (!fs::exists(bin_dir / kFilterName, ec))
    return Fail(InstallError::kNotFound, "no filter " + (bin_dir / kFilterName).string());
  fs::create_directories(bundle, ec);
  if (ec || chmod(bundle.c_str(), 0755) != 0)
    return Fail(InstallError::kNoAccess, "cannot make " + bundle.string());
  for (const auto& entry : fs::directory_iterator(bin_dir, ec)) {
    const std::string name = entry.path().filename().string();
    // Only the filter itself and regular files whose names start with libvtx52 are copied. Folders
    // and other entries are skipped.
    const bool wanted = name == kFilterName || name.starts_with("libvtx52");
    if (!wanted || !entry.is_regular_file()) continue;
    const fs::path to = bundle / name;
    fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing, ec);
    // The filter and shared libraries get mode 0755 and other files 0644. An existing copy is
    // overwritten.
    if (ec || chmod(to.c_str(), name == kFilterName || name.ends_with(".so") ? 0755 : 0644) != 0)
      return Fail(InstallError::kNoAccess, "cannot install " + to.string() + ": " + ec.message());
  }
  fs::create_directories(filter.parent_path(), ec);
  // The old link or file is removed first because create_symlink fails on an existing path. Any
  // error from the removal is replaced by that of create_symlink.
  fs::remove(filter, ec);
  // The link is relative, "../<bundle>/<filter>", so it resolves inside the same ServerBin
  // wherever that folder lives.
  fs::create_symlink(fs::path("..") / kBundleDir / kFilterName, filter, ec);
  if (ec)
    return Fail(InstallError::kNoAccess, "cannot link " + filter.string() + ": " + ec.message());
  return {InstallError::kNone, {}, filter};
}

// -h is added only for a named server. Otherwise lpadmin uses its own default server.
std::vector<std::string> Lpadmin(const std::string& server) {
  std::vector<std::string> argv{"lpadmin"};
  if (!server.empty()) argv.insert(argv.end(), {"-h", server});
  return argv;
}

}  // namespace

std::optional<std::string> UriForPort(const std::string& port) {
  if (port.starts_with("socket://")) {
    // Without the query the socket backend waits for SNMP answers that never come.
    std::string uri = port;
    if (uri.find('/', 9) == std::string::npos) uri += "/";
    return uri + (uri.find('?') == std::string::npos ? "?snmp=false" : "");
  }
  if (port.starts_with("file:") && !port.starts_with("file://")) return "file://" + port.substr(5);
  return std::nullopt;
}

std::optional<std::string> PpdForQueue(const std::string& queue, const fs::path& state_dir,
                                       std::string* error) {
  const auto printer = OpenStorePrinter(queue, state_dir);
  // With no such printer in the store, the model is built from the device information alone.
  const auto model = LoadPpdModel(printer ? &*printer : nullptr, error);
  if (!model) return std::nullopt;
  return WritePpd(*model, kVersion);
}

InstallResult CheckStorePrinter(const std::string& queue, const fs::path& state_dir) {
  const fs::path dir = state_dir.empty() ? platform::DefaultStateDir() : state_dir;
  std::error_code ec;
  if (!fs::is_directory(dir, ec))
    return Fail(InstallError::kNotFound, "the printer store '" + dir.string() + "' does not exist");
  if (!fs::exists(dir / "spooler.db", ec))
    return Fail(InstallError::kNotFound,
                "'" + dir.string() + "' holds no printer store (no printer has been added there)");
  platform::SpoolerOptions options;
  options.state_dir = dir;
  platform::ErrorInfo error;
  const auto store = platform::Spooler::Open(options, &error);
  if (!store)
    return Fail(error.code == platform::Error::kAccessDenied ? InstallError::kNoAccess
                                                             : InstallError::kFailed,
                "the printer store '" + dir.string() + "' cannot be opened: " + error.message);
  // An empty queue name checks only that the store opens. Otherwise the printer must also open for
  // use.
  if (queue.empty() || store->OpenPrinter(queue, platform::Access::kUse)) return {};
  const auto& e = store->last_error();
  if (e.code == platform::Error::kAccessDenied) return Fail(InstallError::kNoAccess, e.message);
  return Fail(InstallError::kNotFound,
              "printer '" + queue + "' does not exist in the store '" + dir.string() + "'");
}

std::optional<std::string> QueueNameProblem(const std::string& name) {
  const bool printable = std::all_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // Only visible ASCII counts, so blanks, control characters and bytes above 0x7E all make the
    // name bad.
    return u > 0x20 && u < 0x7F;
  });
  if (!name.empty() && name.size() <= kMaxQueueName && printable &&
      name.find_first_of(kRefusedInQueueName) == std::string::npos)
    return std::nullopt;
  return "bad queue name \"" + name + "\": a queue name has 1 to " + std::to_string(kMaxQueueName) +
         " characters, letters, digits and punctuation except / \\ # ? ' \" (no blanks)";
}

std::optional<std::filesystem::path> ServerBinFor(const InstallRequest& r, std::string* error) {
  if (!r.serverbin.empty()) return r.serverbin;
  // Precedence is an explicit serverbin in the request, then a non-empty CUPS_SERVERBIN, then the
  // system default for local servers only.
  if (const char* env = std::getenv("CUPS_SERVERBIN"); env != nullptr && *env != '\0')
    return fs::path(env);
  // The system's folders belong to the system's scheduler only; another server has its own.
  const bool system = r.server.empty() || r.server == "localhost" ||
                      r.server == "/run/cups/cups.sock" || r.server == "/var/run/cups/cups.sock";
  if (system) return fs::path(kDefaultServerBin);
  *error = "--server " + r.server +
           " names a CUPS server other than the system's: give its ServerBin with --serverbin "
           "(the filter is not put into the system's " +
           std::string(kDefaultServerBin) + " for it)";
  return std::nullopt;
}

// Steps run in this order: name check, ServerBin, device URI, PPD, filter bundle, then lpadmin
// with the PPD in a temporary file. The first failure returns at once, so nothing is installed if
// the PPD cannot be built, but an installed filter bundle stays when lpadmin fails.
InstallResult InstallQueue(const InstallRequest& r) {
  if (const auto problem = QueueNameProblem(r.queue)) return Fail(InstallError::kUsage, *problem);
  std::string serverbin_error;
  const auto serverbin = ServerBinFor(r, &serverbin_error);
  if (!serverbin) return Fail(InstallError::kUsage, serverbin_error);
  // An explicit socket URI gets the same SNMP handling as one made from the store's port.
  std::string uri = r.uri.starts_with("socket://") ? *UriForPort(r.uri) : r.uri;
  // With no URI given, the printer's port in the store decides, and only socket and file ports map
  // to a URI.
  if (uri.empty()) {
    const auto printer = OpenStorePrinter(r.queue, r.state_dir);
    const auto info = printer ? printer->GetInfo() : std::nullopt;
    const auto mapped = info ? UriForPort(info->port_name) : std::nullopt;
    if (!mapped)
      return Fail(InstallError::kUsage, "no --uri given and no printer \"" + r.queue +
                                            "\" with a file or socket port in the store");
    uri = *mapped;
  }
  std::string error;
  const auto ppd = PpdForQueue(r.queue, r.state_dir, &error);
  if (!ppd) return Fail(InstallError::kFailed, error);
  auto result = InstallFilter(r.bin_dir, *serverbin);
  if (result.error != InstallError::kNone) return result;

  std::string tmpl = (fs::temp_directory_path() / "vtx52-ppd-XXXXXX").string();
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) return Fail(InstallError::kFailed, "cannot write the PPD to a temporary file");
  // A short write leaves written false, so lpadmin is not run and code is -1.
  const bool written = write(fd, ppd->data(), ppd->size()) == static_cast<ssize_t>(ppd->size());
  close(fd);
  auto argv = Lpadmin(r.server);
  // A job that fails is aborted rather than stopping the queue for every job after it.
  argv.insert(argv.end(),
              {"-p", r.queue, "-E", "-v", uri, "-P", tmpl, "-o", "printer-error-policy=abort-job"});
  const int code = written ? Run(argv, &error) : -1;
  // The temporary PPD is removed whether or not lpadmin ran.
  fs::remove(tmpl);
  if (code != 0)
    return Fail(InstallError::kFailed, "lpadmin could not add \"" + r.queue + "\": " + error);
  // The result still carries the filter link path set by InstallFilter.
  return result;
}

InstallResult RemoveQueue(const std::string& queue, const std::string& server) {
  auto argv = Lpadmin(server);
  // -x deletes the queue. The filter bundle in ServerBin is left in place.
  argv.insert(argv.end(), {"-x", queue});
  std::string error;
  if (Run(argv, &error) != 0)
    return Fail(InstallError::kFailed, "lpadmin could not remove \"" + queue + "\": " + error);
  return {};
}

}  // namespace vtx52::cups
