// Drawing printed pages into their files on a thread of their own, so that the printer's event
// loop goes on answering status requests and signals while a large page is drawn.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "vtx52/stream/decoder.h"

namespace vtx52::printer {

class PageDrawer {
 public:
  // A page handed to the drawer and, once drawn, handed back with the outcome.
  struct Page {
    std::uint64_t job = 0;
    stream::DecodedPage page;
    std::string error;  // empty when the files were written
    bool files = true;  // false: printed without files of its own (a utility print's page)
  };

  PageDrawer(std::filesystem::path out_dir, int scale);
  // Stops a page in the works between two rows and waits for the thread.
  ~PageDrawer();
  PageDrawer(const PageDrawer&) = delete;
  PageDrawer& operator=(const PageDrawer&) = delete;

  // Starts drawing `page`; the drawer takes one page at a time (false while it is busy).
  // `files` false: the page leaves no picture or record (its job drew its own).
  bool Draw(std::uint64_t job, stream::DecodedPage page, bool files = true);
  // True from Draw until the drawn page has been taken.
  bool Busy() const;
  // The drawn page, once; nullopt while it is still being drawn or when nothing was handed in.
  std::optional<Page> TakeDrawn();

 private:
  void Work();

  const std::filesystem::path out_dir_;
  const int scale_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Page> waiting_;  // handed in, not yet started
  std::optional<Page> drawn_;
  bool busy_ = false;
  bool stop_ = false;
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

}  // namespace vtx52::printer
