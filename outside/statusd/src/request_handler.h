// What the service does for one StatusRequest: find the printer, check the caller, act, answer.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "peer.h"
#include "printer_port.h"
#include "vtx52/status/channel.h"

namespace vtx52::statusd {

struct HandlerConfig {
  std::filesystem::path state_dir;  // the printer store the service serves
  std::chrono::milliseconds per_record{10000};
};

class RequestHandler {
 public:
  explicit RequestHandler(HandlerConfig config) : config_(std::move(config)) {}

  // `peer` is the local caller; nothing for a request that came over the network, which may
  // only read (codes 0, 5 and 6).
  Answer Handle(const status::StatusRequest& request, const std::optional<Peer>& peer,
                const std::atomic<bool>& stop);

 private:
  std::shared_ptr<PrinterPort> PortOf(const std::string& printer, const std::string& port);
  Answer CancelJob(const status::StatusRequest& request, const Peer& peer, PrinterPort& port);
  Answer PrinterCommand(const status::StatusRequest& request, const Peer& peer, PrinterPort& port);

  HandlerConfig config_;
  std::mutex store_mutex_;  // the store keeps its last error per spooler
  std::optional<platform::Spooler> store_;
  std::mutex ports_mutex_;
  std::map<std::string, std::shared_ptr<PrinterPort>> ports_;  // by printer name, lower case
};

}  // namespace vtx52::statusd
