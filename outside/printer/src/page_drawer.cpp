// Drawing printed pages into their files on a thread of their own.
#include "page_drawer.h"

#include <exception>

#include "page_output.h"

namespace vtx52::printer {

PageDrawer::PageDrawer(std::filesystem::path out_dir, int scale)
    : out_dir_(std::move(out_dir)), scale_(scale), thread_([this] { Work(); }) {}

PageDrawer::~PageDrawer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cancel_ = true;
  wake_.notify_all();
  thread_.join();
}

bool PageDrawer::Draw(std::uint64_t job, stream::DecodedPage page, bool files) {
  {
    std::lock_guard lock(mutex_);
    if (busy_) return false;
    busy_ = true;
    waiting_ = Page{job, std::move(page), {}, files};
  }
  wake_.notify_all();
  return true;
}

bool PageDrawer::Busy() const {
  std::lock_guard lock(mutex_);
  return busy_;
}

std::optional<PageDrawer::Page> PageDrawer::TakeDrawn() {
  std::lock_guard lock(mutex_);
  if (!drawn_) return std::nullopt;
  std::optional<Page> out = std::move(drawn_);
  drawn_.reset();
  busy_ = false;
  return out;
}

void PageDrawer::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || waiting_.has_value(); });
    if (stop_) return;
    Page page = std::move(*waiting_);
    waiting_.reset();
    lock.unlock();
    // Nothing may leave this thread by an exception: a page that cannot be drawn is an error.
    try {
      if (page.files) WritePage(out_dir_, page.job, page.page, scale_, &page.error, &cancel_);
    } catch (const std::exception& e) {
      page.error = std::string("cannot draw the page: ") + e.what();
    }
    lock.lock();
    drawn_ = std::move(page);
  }
}

}  // namespace vtx52::printer
