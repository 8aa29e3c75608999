// User messages: one service that every library uses to show a message box. A desktop program
// installs a handler that draws the box; without one, "caption: text" goes to standard error.
#pragma once

#include <cstdint>
#include <string_view>

namespace vtx52 {

// Box styles and answers, with the values of the Windows-style MB_ and ID constants that the
// device information file stores with each message.
inline constexpr std::uint32_t kMbOk = 0x0;
inline constexpr std::uint32_t kMbOkCancel = 0x1;
inline constexpr std::uint32_t kMbAbortRetryIgnore = 0x2;
inline constexpr std::uint32_t kMbYesNoCancel = 0x3;
inline constexpr std::uint32_t kMbYesNo = 0x4;
inline constexpr std::uint32_t kMbRetryCancel = 0x5;
inline constexpr std::uint32_t kMbButtonsMask = 0xF;
inline constexpr std::uint32_t kMbIconError = 0x10;
inline constexpr std::uint32_t kMbIconQuestion = 0x20;
inline constexpr std::uint32_t kMbIconWarning = 0x30;
inline constexpr std::uint32_t kMbIconInformation = 0x40;
inline constexpr std::uint32_t kMbIconMask = 0xF0;
inline constexpr std::uint32_t kMbDefButton2 = 0x100;
inline constexpr std::uint32_t kMbDefButton3 = 0x200;
inline constexpr std::uint32_t kMbDefButtonMask = 0xF00;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Shows the box and returns the button chosen (kIdOk ...). Texts are UTF-8.
using MessageHandler = int (*)(std::string_view caption, std::string_view text, std::uint32_t style,
                               void* context);

// Installs `handler` for the whole process (null restores the standard-error writer) and
// returns the previous one. The handler is shared by every library of the package that the
// program links, so a program installs it once, before it shows its first window.
MessageHandler SetMessageHandler(MessageHandler handler, void* context = nullptr);

// Shows a message through the installed handler. Without one, writes "caption: text" to
// standard error and answers with the box's default button.
int ShowMessage(std::string_view caption, std::string_view text, std::uint32_t style);

// The button a box of `style` answers when nobody can be asked: its default button.
int DefaultAnswer(std::uint32_t style);

}  // namespace vtx52
