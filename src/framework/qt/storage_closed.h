#pragma once
// The page's local storage is a database of the web engine's, which it writes out and closes when
// the profile that owns it is deleted, on a thread of its own. While the database is open the web
// engine holds a record lock on its LOCK file.
#include <chrono>
#include <filesystem>

namespace quarn::framework::qt {

// Waits until no one holds the lock of the page's local-storage database under `storage_dir` (the
// profile's storage folder), that is, until the web engine has written it out and closed it. At
// most `backstop`; at once when the database was never opened. True once it is closed; otherwise
// the caller ends the process (a descriptor of the lock file stays open until then).
bool wait_until_local_storage_closed(const std::filesystem::path& storage_dir,
                                     std::chrono::milliseconds backstop);

}  // namespace quarn::framework::qt
