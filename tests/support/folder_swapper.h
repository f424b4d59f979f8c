#pragma once
// A process that trades an instance's folder for a link to a folder elsewhere (a rename exchange):
// again and again while a command runs, or once as soon as a new instance's folder appears. What
// a command writes through the link lands in the folder it leads to.
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"

namespace quarn::test {

inline bool exchange_entries(const std::filesystem::path& a, const std::filesystem::path& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// Trades `folder` and `link` as fast as it can while it lives, and leaves each where it began.
class Swapper {
 public:
  Swapper(std::filesystem::path folder, std::filesystem::path link)
      : folder_(std::move(folder)), link_(std::move(link)), thread_([this] {
          while (!stop_)
            if (exchange_entries(folder_, link_)) swapped_ = !swapped_;
        }) {}
  ~Swapper() {
    stop_ = true;
    thread_.join();
    if (swapped_) exchange_entries(folder_, link_);
  }

 private:
  std::filesystem::path folder_, link_;
  std::atomic<bool> stop_{false};
  bool swapped_ = false;  // the thread's own until it is joined
  std::thread thread_;
};

// Trades every folder that appears under `watched` (named as an instance) for a new link to
// `outside`, as soon as it sees it in a listing.
class NewFolderSwapper {
 public:
  NewFolderSwapper(std::vector<std::filesystem::path> watched, std::filesystem::path links,
                   std::filesystem::path outside)
      : watched_(std::move(watched)), links_(std::move(links)), outside_(std::move(outside)), thread_([this] {
          while (!stop_)
            for (const std::filesystem::path& folder : watched_) swap_new(folder);
        }) {}
  ~NewFolderSwapper() {
    stop_ = true;
    thread_.join();
  }

 private:
  void swap_new(const std::filesystem::path& folder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename().string().size() != 36 || it->is_symlink(ec) || !it->is_directory(ec))
        continue;
      const std::filesystem::path link = links_ / std::to_string(made_++);
      std::filesystem::create_directory_symlink(outside_, link, ec);
      if (!ec) exchange_entries(it->path(), link);
      return;  // the listing changed under the iterator
    }
  }

  std::vector<std::filesystem::path> watched_;
  std::filesystem::path links_, outside_;
  int made_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Told by the kernel of each folder named as an instance that arrives in `watched` (made there or
// moved there: a creation's placement), it trades that folder for a new link to `outside`: at once
// (`AtPlacement`), as soon as anything is written in the folder after it arrived (`AtFirstWrite`:
// past every check its maker makes when placing it), or at once and then back and forth until it
// ends (`Looping`), which leaves the folder in its place.
class PlacementSwapper {
 public:
  enum class Mode { AtPlacement, AtFirstWrite, Looping };

  PlacementSwapper(const std::filesystem::path& watched, std::filesystem::path links,
                   std::filesystem::path outside, Mode mode)
      : watched_(watched),
        links_(std::move(links)),
        outside_(std::move(outside)),
        mode_(mode),
        inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
        watch_(::inotify_add_watch(inotify_.get(), watched.c_str(), IN_MOVED_TO | IN_CREATE | IN_ONLYDIR)) {
    thread_ = std::thread([this] { run(); });
  }
  ~PlacementSwapper() {
    stop_ = true;
    thread_.join();
  }
  // How many folders it traded away.
  int swapped() const { return made_; }

 private:
  void run() {
    alignas(inotify_event) char buffer[16 * 1024];
    while (!stop_) {
      pollfd ready{inotify_.get(), POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      for (ssize_t n; !stop_ && (n = ::read(inotify_.get(), buffer, sizeof buffer)) > 0;) {
        for (const char* at = buffer; at < buffer + n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(at);
          at += sizeof(inotify_event) + event->len;
          if (!stop_) seen(*event);
        }
      }
    }
  }

  void seen(const inotify_event& event) {
    // A write in a placed folder being watched: traded now, and watched no more.
    if (const auto placed = placed_.find(event.wd); placed != placed_.end()) {
      const std::string name = placed->second;
      placed_.erase(placed);
      ::inotify_rm_watch(inotify_.get(), event.wd);
      trade(watched_ / name);
      return;
    }
    const std::string name = event.len ? event.name : "";
    // The trades themselves bring the folder back under its name: each is traded once.
    if (event.wd != watch_ || !(event.mask & IN_ISDIR) || name.size() != 36 || !traded_.insert(name).second)
      return;
    if (mode_ != Mode::AtFirstWrite) return trade(watched_ / name);
    const int wd = ::inotify_add_watch(inotify_.get(), (watched_ / name).c_str(),
                                       IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd >= 0) placed_[wd] = name;
  }

  void trade(const std::filesystem::path& folder) {
    const std::filesystem::path link = links_ / ("placed-" + std::to_string(made_));
    std::error_code ec;
    std::filesystem::create_directory_symlink(outside_, link, ec);
    if (ec || !exchange_entries(folder, link)) return;
    ++made_;
    if (mode_ != Mode::Looping) return;
    bool swapped = true;
    while (!stop_)
      if (exchange_entries(folder, link)) swapped = !swapped;
    if (swapped) exchange_entries(folder, link);
  }

  std::filesystem::path watched_, links_, outside_;
  Mode mode_;
  platform::UniqueFd inotify_;
  int watch_;
  std::set<std::string> traded_;       // the thread's own
  std::map<int, std::string> placed_;  // the thread's own: placed folders watched for a write
  std::atomic<bool> stop_{false};
  std::atomic<int> made_{0};
  std::thread thread_;
};

}  // namespace quarn::test
