#pragma once
// Reading and writing instance records on disk.
#include <filesystem>
#include <vector>

#include "base/result.h"
#include "framework/app_handle.h"
#include "instances/instance.h"
#include "instances/instance_folder.h"

namespace quarn::instances {

// icon.png is put into the record as a data URL only up to this size.
inline constexpr std::uintmax_t kMaxIconDataUrlBytes = 2'097'152;

// Reads <folder>/instance.json and fills iconDataUrl from <folder>/icon.png when that is a regular
// file, not a link. Takes no lock.
Result<Instance> load_instance(const InstanceFolder& folder);
// The same for the folder at `folder`, opened for the reading (a link there is no instance).
Result<Instance> load_instance(const std::filesystem::path& folder);

// Replaces <folder>/instance.json whole (temporary file, then rename), iconDataUrl stored as
// null. Takes no lock: callers that read, change and save hold the instances lock.
Result<void> save_instance(const InstanceFolder& folder, const Instance& instance);
// The same for the folder at `folder`, made first when missing.
Result<void> save_instance(const std::filesystem::path& folder, const Instance& instance);

// Every loadable instance under the instances folder (created when missing) whose folder name
// is a canonical id equal to the record's id, oldest createdAt first. Callers hold the lock.
Result<std::vector<Instance>> scan_instances(const framework::AppHandle& app);

}  // namespace quarn::instances
