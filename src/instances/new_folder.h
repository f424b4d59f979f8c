#pragma once
// A new instance's folder is made where no listing and no command looks for an instance
// (`.creating` beside the instances), filled through its own descriptor while its folder lock is
// held, and moved to instances/<id> in one rename once it is whole and on the disk. Nobody can put
// a link in its place unseen, no list ever shows it half made, and one that its process left
// part-way (killed) goes at the next creation's sweep; one that ends without being placed is
// removed at once. The staging folder itself goes whenever a creation leaves it empty.
//
// Creations of several processes share the staging folder. Its own lock is held while one sweeps
// it, makes its folder and locks that, and while one takes the emptied staging folder away: no
// sweep meets a new folder not yet locked, and no folder is made in a staging folder being removed.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "instances/instance_folder.h"
#include "instances/paths.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"

namespace quarn::instances {

class NewInstanceFolder {
 public:
  // Makes the folder of `id` in the staging folder of the instances folder `root` (which exists),
  // after sweeping what earlier creations left there. Nothing, with `ec` set, on failure;
  // `staging_at_fault` then tells a staging folder standing there that cannot be used (opened,
  // written in) from an instances folder in which none can be made.
  static std::optional<NewInstanceFolder> make(const std::filesystem::path& root, const InstanceId& id,
                                               std::error_code& ec, bool& staging_at_fault);
  NewInstanceFolder(NewInstanceFolder&&) = default;
  NewInstanceFolder& operator=(NewInstanceFolder&&) = delete;
  ~NewInstanceFolder();

  // The folder being made, by the path it will have once placed.
  const InstanceFolder& folder() const { return folder_; }

  // Moves it to instances/<id>, never over anything standing there, and flushes the name there.
  // ESTALE where what arrived there is not this folder (it was swapped meanwhile). Once it stands
  // there whole, the answer is success even if the disk did not confirm the name: the instance is
  // listed, and a line on standard error says so.
  std::error_code place();

 private:
  NewInstanceFolder(platform::UniqueFd root, platform::UniqueFd staging, std::string name,
                    platform::FileLock lock, InstanceFolder folder);

  platform::UniqueFd root_;
  platform::UniqueFd staging_;
  std::string name_;
  platform::FileLock lock_;  // held until it is placed or removed
  InstanceFolder folder_;
  bool placed_ = false;
};

// For tests: moments of a placing on a file system without a rename that refuses to replace, at
// which a test puts something at the instance's name. Never set by the program.
struct ClaimSteps {
  std::function<void()> before_claim;  // the name was seen free, nothing made there yet
  std::function<void()> claimed;       // the claim stands there, the folder not yet moved
};
void set_claim_steps_for_tests(ClaimSteps steps);

}  // namespace quarn::instances
