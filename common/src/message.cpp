// The process-wide message service: the installed handler, or standard error.
#include "vtx52/message.h"

#include <cstdio>
#include <string>

namespace {

struct MessageSlot {
  vtx52::MessageHandler handler = nullptr;
  void* context = nullptr;
};

}  // namespace

// Each library of the package links its own copy of this file. The slot is reached through one
// exported, interposable symbol, so every copy resolves to the first one loaded (the program's
// own when it links this file) and a handler installed once serves every library.
extern "C" __attribute__((visibility("default"))) MessageSlot* Vtx52MessageSlot() {
  static MessageSlot slot;
  return &slot;
}

namespace vtx52 {

MessageHandler SetMessageHandler(MessageHandler handler, void* context) {
  MessageSlot* slot = Vtx52MessageSlot();
  const MessageHandler previous = slot->handler;
  slot->handler = handler;
  slot->context = context;
  return previous;
}

int DefaultAnswer(std::uint32_t style) {
  // The buttons of each box kind, left to right.
  static constexpr int kButtons[][3] = {
      {kIdOk, kIdOk, kIdOk},      {kIdOk, kIdCancel, kIdCancel}, {kIdAbort, kIdRetry, kIdIgnore},
      {kIdYes, kIdNo, kIdCancel}, {kIdYes, kIdNo, kIdNo},        {kIdRetry, kIdCancel, kIdCancel},
  };
  const std::uint32_t kind = style & kMbButtonsMask;
  const std::uint32_t button = ((style & kMbDefButtonMask) >> 8) % 3;
  if (kind >= std::size(kButtons)) return kIdOk;
  return kButtons[kind][button];
}

int ShowMessage(std::string_view caption, std::string_view text, std::uint32_t style) {
  const MessageSlot* slot = Vtx52MessageSlot();
  if (slot->handler != nullptr) return slot->handler(caption, text, style, slot->context);
  const std::string line = std::string(caption) + ": " + std::string(text) + "\n";
  std::fputs(line.c_str(), stderr);
  return DefaultAnswer(style);
}

}  // namespace vtx52
