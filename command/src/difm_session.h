// The device information handle a transform keeps from open to close.
#pragma once

#include "vtx52/difm.h"

namespace vtx52::command {

class DifmSession {
 public:
  DifmSession() = default;
  DifmSession(const DifmSession&) = delete;
  DifmSession& operator=(const DifmSession&) = delete;
  ~DifmSession() { Close(); }

  bool Open();
  // False when the handle could not be released; it is then kept.
  bool Close();
  DifmHandle handle() const { return handle_; }

 private:
  DifmHandle handle_ = nullptr;
};

}  // namespace vtx52::command
