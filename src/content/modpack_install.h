#pragma once
// The one modpack installation: a catalogue's plan becomes a new, installed instance. The plan
// holds the new instance's record, its phase table, the pack's override files, the marker the
// pack leaves (if any) and the resolution of its files, each with its fetch and target path. The
// installer creates the instance (known as unfinished from its first moment), resolves and
// downloads the files ten at a time straight to disk, writes the overrides and the marker, and
// installs the game and the loader on the last part of the modpack's bar. A failure after the
// instance exists leaves it in the library, not installed, and sends one "error" event.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "content/loader_upgrade.h"
#include "content/modpack_frame.h"
#include "content/pack_paths.h"
#include "framework/app_handle.h"
#include "instances/create.h"
#include "instances/instance.h"
#include "instances/launcher_files.h"
#include "security/fetch.h"
#include "security/http_client.h"

namespace quarn::content {

// The total time-out of each API and metadata answer; the pack and its files, file bodies, have
// the stall bound.
inline constexpr std::uint64_t kModpackTimeoutSeconds = 120;
inline constexpr const char* kModpackMarker = instances::kModpackRecordFile.data();

// One file of a pack: its path in the instance ('/'-separated, checked), the name its download
// event shows, and its fetch. A file whose fetch could not be described fails in its turn, as its
// download would.
struct PlannedPackFile {
  std::string target;
  std::string shown;
  Result<security::Fetch> fetch;
};

// The files of a pack as the catalogue resolves them.
struct PackFiles {
  std::vector<PlannedPackFile> files;
  std::uint64_t counted = 0;  // the total the download events count against ("3/25")
  std::uint64_t skipped = 0;  // listed, but not to be downloaded
};

struct ModpackPlan {
  const ModpackPhases* phases = nullptr;
  instances::CreateInstancePayload instance;  // the new instance's record
  std::optional<std::string> icon_url;        // the pack's picture, taken as the instance's icon
  std::string_view index_file;                // the pack file the first event names
  const std::vector<PackOverride>* overrides = nullptr;
  // Resolves the files once the instance exists and is held (a catalogue may ask its API here).
  std::function<Result<PackFiles>()> files;
  std::optional<std::string> marker;  // the text of the marker file; none: the pack leaves none
  std::optional<std::string> java_path;
};

struct ModpackInstalled {
  instances::Instance instance;  // as stored at the end
  std::uint64_t files = 0;       // downloaded and overrides written
  std::uint64_t skipped = 0;
};

Result<ModpackInstalled> run_modpack_install(framework::AppHandle& app, const ContentStates& states,
                                             const security::HttpClient& client, const ModpackPlan& plan);

}  // namespace quarn::content
