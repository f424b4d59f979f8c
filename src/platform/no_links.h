#pragma once
// Files inside a folder of the data directory, reached without following links: the folder itself
// and every folder on the way must be real folders and the file a regular file, so that a link put
// there cannot lead a read, a copy or a removal to a file elsewhere (the process's environment in
// /proc, a file outside the data directory). The folders above `folder` are followed as usual.
//
// `relative` is a path of plain names below `folder` (no "..", not absolute). Where a step is a
// link, the error is ELOOP or ENOTDIR; where the file is no regular file, EINVAL.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"

namespace quarn::platform {

// What is at `relative` under `folder`, a link itself (not what it leads to). Nothing, with `ec`
// set, when it is absent or a folder on the way is missing, a link or no folder.
std::optional<struct stat> status_without_links(const std::filesystem::path& folder,
                                                const std::filesystem::path& relative, std::error_code& ec);

// The folder at `relative` under `folder` (`folder` itself when `relative` is empty), opened to read
// its entries and to reach them with the *at calls. An empty descriptor, with `ec` set, on failure.
UniqueFd open_folder_without_links(const std::filesystem::path& folder, const std::filesystem::path& relative,
                                   std::error_code& ec);

// The regular file at `relative` under `folder`, opened for reading; never opens anything else (a
// FIFO or device is not even opened). An empty descriptor, with `ec` set, on failure.
UniqueFd open_file_without_links(const std::filesystem::path& folder, const std::filesystem::path& relative,
                                 std::error_code& ec);

// The regular file `name` (one plain name) in the folder open at `folder_fd`, as above.
UniqueFd open_file_without_links_at(int folder_fd, const std::string& name, std::error_code& ec);

// Like read_file, for the regular file at `relative` under `folder`.
std::optional<std::string> read_file_without_links(const std::filesystem::path& folder,
                                                   const std::filesystem::path& relative,
                                                   std::string* error = nullptr,
                                                   std::uintmax_t max_bytes = UINTMAX_MAX);

// Like read_file, for the regular file `name` in the folder open at `folder_fd`.
std::optional<std::string> read_file_without_links_at(int folder_fd, const std::string& name,
                                                      std::string* error = nullptr,
                                                      std::uintmax_t max_bytes = UINTMAX_MAX);

// Removes the regular file at `relative` under `folder`: true when it was removed, false when
// there is no such file (absent, a link, a folder, or a folder on the way missing or a link: then
// nothing is removed). `ec` is set only when the removal itself fails.
bool remove_file_without_links(const std::filesystem::path& folder, const std::filesystem::path& relative,
                               std::error_code& ec);

// Folders below one folder held open, reached one step at a time from the folder above without
// following a link, so that a link put anywhere on the way (in place of the held folder itself
// included) leads nothing elsewhere. The folders on the way to the last one asked for stay open:
// walking paths in order opens only the steps a path does not share with the one before, so many
// files in one folder cost one opening of it.
class FolderWalk {
 public:
  // A step that is not there: a failure (ENOENT), or made then (0755; its name reaches the disk
  // with the barrier of the work that made it).
  enum class Missing { Fail, Make };

  // Below the folder open at `top_fd`, which stays its caller's and open while the walk is used.
  explicit FolderWalk(int top_fd, Missing missing = Missing::Fail) : top_(top_fd), missing_(missing) {}

  // The folder `path` ('/'-separated plain names below the top; "" for the top itself), open
  // until the next call; or -1, with `ec` set, where a step is missing (and not made), a link or
  // no folder (ENOTDIR), or a name is no plain one (EINVAL).
  int open(std::string_view path, std::error_code& ec);

 private:
  int top_;
  Missing missing_;
  std::vector<std::string> steps_;  // the steps to the folder open last
  std::vector<UniqueFd> open_;      // the folder after each of them
};

// The folder part of a '/'-separated relative path ("" for none) and the last name.
std::pair<std::string_view, std::string_view> folder_and_name(std::string_view path);

}  // namespace quarn::platform
