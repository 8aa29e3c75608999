// The services the driver's entry points use: the package's libraries unless a test put
// others in.
#include "vtx52/render/services.h"

namespace vtx52::render {

namespace {
DriverServices& Current() {
  static DriverServices services = DefaultDriverServices();
  return services;
}
}  // namespace

void SetDriverServices(DriverServices services) {
  Current() = std::move(services);
}
const DriverServices& GetDriverServices() {
  return Current();
}

}  // namespace vtx52::render
