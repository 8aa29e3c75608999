// Bindings for a build without the package's other libraries: no printer data, no settings
// operations, no device information and no transform. Tests install their own services.
#include "vtx52/render/services.h"

namespace vtx52::render {

DriverServices DefaultDriverServices() {
  return {};
}

}  // namespace vtx52::render
