// The private CUPS scheduler of the tests: temporary root, configuration, start, client calls,
// job polling and stop by pid.
#include "private_cupsd.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>

namespace vtx52::testing {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

// Folders of the system's ServerBin that the private one links to as they are.
constexpr const char* kLinkedServerBinDirs[] = {"backend", "daemon", "cgi-bin", "monitor",
                                                "notifier"};
// Folders of the temporary root, beside the private ServerBin.
constexpr const char* kRootDirs[] = {"conf", "conf/ppd", "spool", "cache",  "state",
                                     "log",  "tmp",      "out",   "cupstmp"};

// The first of the two usual folders that holds a filter folder wins; an empty path means neither
// does, which WhyCannotRun reports.
fs::path SystemServerBin() {
  for (const char* dir : {"/usr/lib/cups", "/usr/libexec/cups"})
    if (fs::exists(fs::path(dir) / "filter")) return dir;
  return {};
}

// A TCP port on 127.0.0.1 that nobody listens on right now.
int FreeLoopbackPort() {
  // Port 0 lets the kernel choose a port; the socket is closed right away, so the port is only
  // known to be free at that moment. Any failure returns 0, which Start reports.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

bool CanConnect(const std::string& socket_path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr is zeroed, so the path must leave room for its terminating NUL; a path that fills
  // sun_path is refused, not cut short.
  if (socket_path.size() >= sizeof addr.sun_path) {
    close(fd);
    return false;
  }
  socket_path.copy(addr.sun_path, socket_path.size());
  // A successful connect means cupsd has made its socket and is accepting on it.
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

bool WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// Job state and reasons from one Get-Job-Attributes request; state 0 when there is no answer.
JobEnd QueryJob(http_t* http, int job_id) {
  // cupsDoRequest frees the request, so only the response is deleted here.
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(job_id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  // Only these two attributes are asked for, to keep the response small.
  static const char* const kWanted[] = {"job-state", "job-state-reasons"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                kWanted);
  ipp_t* response = cupsDoRequest(http, request, "/");
  JobEnd end;
  if (response != nullptr) {
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
      end.state = ippGetInteger(a, 0);
    // Several reasons are joined with commas into one string for messages.
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD)) {
      for (int i = 0; i < ippGetCount(a); ++i)
        end.reasons += std::string(i ? "," : "") + ippGetString(a, i, nullptr);
    }
    ippDelete(response);
  }
  return end;
}

}  // namespace

PrivateCupsd::~PrivateCupsd() {
  Stop();
}

std::optional<std::string> PrivateCupsd::WhyCannotRun() {
  if (FindProgram("cupsd").empty()) return "cupsd is not installed (scripts/install-deps.sh)";
  if (FindProgram("lpadmin").empty() || FindProgram("lp").empty())
    return "the CUPS client programs are not installed";
  if (SystemServerBin().empty()) return "no CUPS ServerBin (filters, backends) on this machine";
  // cupsd runs filters only when they and their folders belong to root, and only root can hand
  // them to the user lp.
  if (geteuid() != 0) return "a private cupsd needs root here (filters must be owned by root)";
  return std::nullopt;
}

bool PrivateCupsd::MakeRoot(std::string* error) {
  std::string tmpl = (fs::temp_directory_path() / "vtx52-cupsd-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) {
    *error = "cannot make a temporary directory under " + fs::temp_directory_path().string();
    return false;
  }
  // root_ is set before the later steps can fail, so Stop still removes a half-built tree.
  root_ = tmpl;
  // Filters run as the user lp and must be able to reach their files.
  if (chmod(root_.c_str(), 0755) != 0) {
    *error = "cannot make " + root_.string() + " mode 0755";
    return false;
  }
  std::error_code ec;
  for (const char* dir : kRootDirs) {
    fs::create_directories(root_ / dir, ec);
    // chmod runs after each folder is made, because the umask can take bits off the mode
    // create_directories uses.
    if (!ec) chmod((root_ / dir).c_str(), 0755);
    if (ec) {
      *error = "cannot make " + (root_ / dir).string() + ": " + ec.message();
      return false;
    }
  }
  // The scheduler's temporary folder, where filters (running as lp) make their files.
  const group* lp = getgrnam("lp");
  // cupstmp is owned by root with group lp and mode 01770: members of lp may write there, and the
  // sticky bit lets only the owner of a file remove it.
  if (lp == nullptr || chown((root_ / "cupstmp").c_str(), 0, lp->gr_gid) != 0 ||
      chmod((root_ / "cupstmp").c_str(), 01770) != 0) {
    *error = "cannot give " + (root_ / "cupstmp").string() + " to the group lp";
    return false;
  }
  return true;
}

bool PrivateCupsd::MakeServerBin(const std::vector<fs::path>& filters, std::string* error) {
  const fs::path system_bin = SystemServerBin();
  const fs::path bin = root_ / "serverbin";
  std::error_code ec;
  fs::create_directories(bin / "filter", ec);
  for (const char* dir : kLinkedServerBinDirs)
    if (!ec && fs::exists(system_bin / dir))
      fs::create_directory_symlink(system_bin / dir, bin / dir, ec);
  // The system filters are linked one by one, so this folder can also hold the test's own filters.
  for (const auto& entry : fs::directory_iterator(system_bin / "filter", ec))
    fs::create_symlink(entry.path(), bin / "filter" / entry.path().filename(), ec);
  for (const auto& filter : filters) {
    const fs::path dest = bin / "filter" / filter.filename();
    // copy_file with no options fails on an existing target, and the target may be a link to a
    // system filter of the same name; removing it first replaces the link with a real copy.
    fs::remove(dest, ec);
    // The filter is copied, not linked, so the file belongs to the user running the test, which
    // WhyCannotRun requires to be root.
    fs::copy_file(filter, dest, ec);
    if (!ec && chmod(dest.c_str(), 0755) != 0) ec = std::error_code(errno, std::generic_category());
    if (ec) break;
  }
  // Both folders get mode 0755 whatever the umask gave, so lp can reach the filters.
  chmod(bin.c_str(), 0755);
  chmod((bin / "filter").c_str(), 0755);
  if (ec) *error = "cannot build the private ServerBin in " + bin.string() + ": " + ec.message();
  return !ec;
}

bool PrivateCupsd::WriteConfiguration(std::string* error) {
  const std::string r = root_.string();
  std::ostringstream files;
  // Every path points into the temporary root. FileDevice Yes lets queues use file: URIs, and
  // User/Group lp is the account that filters run as.
  files << "ServerRoot " << r << "/conf\nServerBin " << r << "/serverbin\nRequestRoot " << r
        << "/spool\nCacheDir " << r << "/cache\nStateDir " << r << "/state\nTempDir " << r
        << "/cupstmp\nAccessLog " << r << "/log/access_log\nErrorLog " << r << "/log/error_log\n"
        << "PageLog " << r << "/log/page_log\nPrintcap " << r << "/printcap\n"
        << "FileDevice Yes\nUser lp\nGroup lp\nSystemGroup root\n";
  // No authentication and no access control: only this test talks to it, through a socket in
  // its own directory and the loopback address. Without a default policy lpadmin is refused.
  std::ostringstream conf;
  conf << "LogLevel debug\nMaxLogSize 0\nListen " << socket_path() << "\nListen 127.0.0.1:" << port_
       << "\nBrowsing No\nBrowseLocalProtocols none\nWebInterface No\n"
       << "DefaultAuthType None\nJobRetryLimit 0\nPreserveJobFiles No\n"
       << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
       << "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n"
       << "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
       << "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
  if (WriteFile(root_ / "conf/cups-files.conf", files.str()) &&
      WriteFile(root_ / "conf/cupsd.conf", conf.str()))
    return true;
  *error = "cannot write the configuration in " + (root_ / "conf").string();
  return false;
}

bool PrivateCupsd::WaitUntilAnswering(std::chrono::milliseconds limit, std::string* error) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    // If cupsd has exited, pid_ is reset so that Stop never signals a pid that no longer belongs
    // to it.
    if (!ProgramRunning(pid_)) {
      pid_ = -1;
      *error = "cupsd ended at start:\n" + LogTail();
      return false;
    }
    if (CanConnect(socket_path())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  *error = "cupsd did not answer on " + socket_path() + " in time:\n" + LogTail();
  return false;
}

bool PrivateCupsd::Start(const std::vector<fs::path>& filters, std::string* error) {
  if (auto why = WhyCannotRun()) {
    *error = *why;
    return false;
  }
  // The port is chosen first because WriteConfiguration writes port_ into cupsd.conf.
  port_ = FreeLoopbackPort();
  if (port_ == 0) {
    *error = "no free port on 127.0.0.1";
    return false;
  }
  // The order matters: MakeRoot sets root_, which MakeServerBin and WriteConfiguration build on.
  if (!MakeRoot(error) || !MakeServerBin(filters, error) || !WriteConfiguration(error))
    return false;
  ProgramOptions options;
  // These variables are unset so the caller's environment cannot send cupsd to another server,
  // root, ServerBin or state folder.
  options.unset_env = {"CUPS_SERVER", "CUPS_SERVERROOT", "CUPS_SERVERBIN", "CUPS_STATEDIR"};
  pid_ =
      StartProgram({FindProgram("cupsd").string(), "-f", "-c", (root_ / "conf/cupsd.conf").string(),
                    "-s", (root_ / "conf/cups-files.conf").string()},
                   root_ / "log/cupsd.out", options);
  if (pid_ < 0) {
    *error = "cannot start cupsd";
    return false;
  }
  return WaitUntilAnswering(std::chrono::seconds(15), error);
}

void PrivateCupsd::Stop() {
  // pid_ and root_ are reset, so the call can be repeated; the destructor does nothing after an
  // explicit Stop.
  if (pid_ > 0) StopProgram(pid_, std::chrono::seconds(5));
  pid_ = -1;
  // Setting VTX52_KEEP_CUPSD keeps the tree with its logs after the test.
  if (!root_.empty() && std::getenv("VTX52_KEEP_CUPSD") == nullptr) {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  root_.clear();
}

ProgramResult PrivateCupsd::Client(const std::string& program,
                                   const std::vector<std::string>& args) const {
  // Both -h and CUPS_SERVER name the private socket, so a client never reaches the system
  // scheduler.
  std::vector<std::string> argv{program, "-h", socket_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramOptions options;
  options.extra_env = {"CUPS_SERVER=" + socket_path()};
  options.timeout = std::chrono::seconds(30);
  return RunProgram(argv, options);
}

int PrivateCupsd::Print(const std::string& queue, const fs::path& file,
                        const std::vector<std::string>& options, std::string* error) const {
  std::vector<std::string> args{"-d", queue};
  for (const auto& o : options) args.insert(args.end(), {"-o", o});
  args.push_back(file.string());
  const auto r = Client("lp", args);
  // lp answers "request id is QUEUE-N (1 file(s))".
  const auto at = r.out.find("request id is " + queue + "-");
  if (r.exit_code == 0 && at != std::string::npos)
    return std::atoi(r.out.c_str() + at + 15 + queue.size());
  *error = "lp failed (" + std::to_string(r.exit_code) + "): " + r.out + r.err;
  return 0;
}

JobEnd PrivateCupsd::WaitForJob(int job_id, std::chrono::milliseconds limit) const {
  // The socket path is given as the host, with port 0; the connection blocks, with a 5000 ms
  // timeout.
  http_t* http = httpConnect2(socket_path().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER,
                              1, 5000, nullptr);
  JobEnd end;
  const auto deadline = Clock::now() + limit;
  while (http != nullptr && Clock::now() < deadline) {
    end = QueryJob(http, job_id);
    // A filter that fails leaves the job processing-stopped, which ends it for the test too.
    if (end.state >= IPP_JSTATE_STOPPED) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A job still pending, held or processing when time runs out, or with no connection, reports
  // state 0; its last reasons are kept.
  if (end.state < IPP_JSTATE_STOPPED) end.state = 0;
  httpClose(http);
  return end;
}

std::string PrivateCupsd::LogTail(std::size_t lines) const {
  // The deque keeps the last `lines` lines across both files together, read in order, so a long
  // error_log can push out all of cupsd.out.
  std::deque<std::string> tail;
  for (const char* log : {"log/cupsd.out", "log/error_log"}) {
    std::ifstream in(root_ / log);
    for (std::string line; std::getline(in, line);) {
      tail.push_back(line);
      if (tail.size() > lines) tail.pop_front();
    }
  }
  std::string out;
  for (const auto& l : tail) out += l + "\n";
  return out;
}

}  // namespace vtx52::testing
