#pragma once
// The staging folder of a content installation and its two-phase finish. Every downloaded file
// is first written into a fresh folder under the data directory's `downloads`; only when all of
// them are there, and none collides with a different file already in the instance (or, where the
// caller asks for it, the different file is to be replaced), are the new ones moved in. A failed
// move takes back what this run moved and replaced, and the staging folder is removed on every way
// out; the folder of an installation that was killed goes with the next one.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"
#include "platform/durable.h"
#include "platform/file_lock.h"
#include "security/fetch.h"

namespace quarn::content {

struct StagingLimits {
  std::uint64_t max_bytes = 1'073'741'824;
  std::size_t max_files = 5000;
};

class ContentStaging {
 public:
  // Creates <data dir>/downloads/<fresh uuid> and holds it for this installation, or answers
  // "No se pudo crear carpeta temporal: " + cause. Abandoned staging folders go first.
  static Result<ContentStaging> create(const std::filesystem::path& data_dir, StagingLimits limits = {});
  ContentStaging(ContentStaging&& other) noexcept;
  ContentStaging& operator=(ContentStaging&&) = delete;
  ContentStaging(const ContentStaging&) = delete;
  ~ContentStaging();  // removes the folder and everything in it

  // Writes a new file at the path it is given (nothing is there yet); what it leaves on a failure
  // goes.
  using FillFile = std::function<Result<void>(const std::filesystem::path& file)>;

  // Adds the next staged file for the instance path `relative_path` ("mods/x.jar"), written by
  // `fill` inside the staging folder. A path that is not a safe relative path, or that holds a name
  // too long for the disk ("El archivo «mods/x.jar» tiene un nombre demasiado largo para el
  // disco."), is refused before `fill` runs. The same path staged again with other bytes is refused
  // with "Conflicto de destino en " + path: two projects would otherwise claim one file and only
  // one of them would be installed.
  Result<void> stage(std::string_view relative_path, const FillFile& fill);

  // The same with a fetch as the file: its digest is computed while it streams in, it is kept
  // only once every check of the fetch held, and it is never held in memory. Faults are worded by
  // the fetch's texts, but those of the staging folder's own disk:
  // "Error guardando archivo en staging: " + cause.
  Result<void> stage_fetched(std::string_view relative_path, const security::HttpClient& client,
                             const security::Fetch& fetch);

  const std::filesystem::path& folder() const { return folder_; }
  // Instance path ("/"-separated, as formed) → staged file.
  const std::map<std::string, std::filesystem::path>& files() const { return files_; }
  // The staging folder's disk, watched since the folder was made.
  const platform::DiskBarrier& barrier() const { return barrier_; }

 private:
  ContentStaging(std::filesystem::path folder, platform::FileLock lock, StagingLimits limits)
      : folder_(std::move(folder)), lock_(std::move(lock)), limits_(limits), barrier_(folder_) {}
  std::filesystem::path folder_;
  platform::FileLock lock_;  // holds the folder's lock until the folder is removed
  StagingLimits limits_;
  std::uint64_t staged_bytes_ = 0;
  std::map<std::string, std::filesystem::path> files_;
  platform::DiskBarrier barrier_;
};

// Removes the staging folders under `downloads` that no running installation holds (left by one
// that was killed) and that were last changed at least `min_age` ago.
void remove_abandoned_staging(const std::filesystem::path& downloads,
                              std::chrono::seconds min_age = std::chrono::minutes(10));

// How a staged file is renamed onto its target; tests put a failing one in its place.
using RenameFile =
    std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;

// Renames `from` onto `to`. Across file systems (the instances folder may be a link to another
// disk) it copies into a temporary name beside `to`, flushes it to disk and renames that over
// `to`, so the target still appears whole or not at all.
std::error_code move_into_place(const std::filesystem::path& from, const std::filesystem::path& to,
                                const RenameFile& rename = {});

// What a finish does with a target that exists with other bytes.
enum class ExistingTarget {
  Refuse,   // the whole finish fails ("Ya existe un archivo distinto en …")
  Replace,  // the new file takes its place; the old one comes back if the finish fails
};

// Compares every staged file with its target in `instance_dir` (an equal file is left alone, a
// folder there fails, a different file as `existing` says), then moves the new ones in and
// flushes both disks (the staging folder's and the instance's). Answers how many were moved; on a
// failure (a flush that failed: "No se pudieron guardar en el disco los archivos instalados: " +
// cause), or a thrown fault, the files this call moved are deleted again and the files they
// replaced are put back.
Result<std::uint64_t> finish_staged_content(const ContentStaging& staging,
                                            const std::filesystem::path& instance_dir,
                                            const RenameFile& rename = {},
                                            ExistingTarget existing = ExistingTarget::Refuse);

}  // namespace quarn::content
