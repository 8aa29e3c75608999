// Opening and releasing the transform's device information handle.
#include "difm_session.h"

namespace vtx52::command {

bool DifmSession::Open() {
  if (handle_ == nullptr) handle_ = DifmMapper(kDifmAllSections, "VTX52");
  return handle_ != nullptr;
}

bool DifmSession::Close() {
  if (handle_ == nullptr) return true;
  if (DifmUnMapper(kDifmAllSections, handle_) == 0) return false;
  handle_ = nullptr;
  return true;
}

}  // namespace vtx52::command
