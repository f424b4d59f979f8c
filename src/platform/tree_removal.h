#pragma once
// Folders removed with everything in them through open descriptors, never through a path looked
// up again, so that whatever is put in the place of a folder or an entry while a removal runs (a
// link to a folder elsewhere, a folder moved in) leads it nowhere else: each folder is opened
// without following a link and entered only when it is the one that was looked at, a link is
// removed itself, and a folder of another file system (a mount inside) is not entered.
//
//   UniqueFd folder(::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
//   std::error_code ec = empty_folder(folder.get());
#include <sys/stat.h>

#include <string>
#include <system_error>
#include <vector>

#include "platform/unique_fd.h"

namespace quarn::platform {

// The names in the folder open at `folder_fd`, "." and ".." left out.
std::vector<std::string> folder_entries(int folder_fd, std::error_code& ec);

// Opens the folder `name` of the folder open at `parent_fd`, without following a link, only while
// it is the folder `seen` describes (as fstatat found it there): none otherwise, with errno set
// (ESTALE where something else took the name meanwhile).
UniqueFd open_seen_folder(int parent_fd, const std::string& name, const struct stat& seen);

// Removes everything in the folder open at `folder_fd`; the folder itself stays. The first
// failure, or none when everything went; what could not be removed stays where it is.
std::error_code empty_folder(int folder_fd);

// Removes the entry `name` of the folder open at `parent_fd`: a link or a file itself, a folder
// with everything in it. The first failure, or none (also when there is no such entry).
std::error_code remove_entry(int parent_fd, const std::string& name);

// Whether `name` in the folder open at `parent_fd` is, right now, the object open at `fd` (not
// through a link).
bool stands_at(int parent_fd, const std::string& name, int fd);

// Removes the emptied folder open at `folder_fd` from its place `name` in the folder open at
// `parent_fd`, only while that name still stands for it (ESTALE when something else does).
std::error_code remove_emptied_folder(int parent_fd, const std::string& name, int folder_fd);

}  // namespace quarn::platform
