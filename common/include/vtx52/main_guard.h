// The outermost frame of every program: an exception nothing else caught becomes a message on
// standard error and exit code 1, never an abort.
#pragma once

#include <exception>
#include <iostream>
#include <new>
#include <string_view>

namespace vtx52 {

// Runs `body` (returning the exit code); `prefix` starts the message, as "vtx52: ".
template <class Body>
int RunGuarded(std::string_view prefix, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    std::cerr << prefix << "out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << prefix << "internal error: " << e.what() << "\n";
  } catch (...) {
    std::cerr << prefix << "internal error\n";
  }
  return 1;
}

}  // namespace vtx52
