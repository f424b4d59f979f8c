#pragma once
// The one modpack installation: a catalogue's plan becomes a new, installed instance. The plan
// holds the new instance's record, its phase table, the pack's override files, the marker the
// pack leaves (if any) and the resolution of its files, each with its fetch and target path. The
// installer creates the instance (known as unfinished from its first moment, with the pack's
// picture as its icon, fetched over the pack's own client like everything else), resolves and
// downloads the files ten at a time straight to disk, writes the overrides and the marker, and
// installs the game and the loader on the last part of the modpack's bar. A failure after the
// instance exists leaves it in the library, not installed, and sends one "error" event. Its events
// go through an installation's reporter of the new instance (install_reporter).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "content/loader_upgrade.h"
#include "content/pack_paths.h"
#include "framework/app_handle.h"
#include "framework/operation.h"
#include "framework/operation_faults.h"
#include "instances/create.h"
#include "instances/instance.h"
#include "security/fetch.h"
#include "security/http_client.h"

namespace quarn::content {

// The total time-out of each API and metadata answer; the pack and its files, file bodies, have
// the stall bound.
inline constexpr std::uint64_t kModpackTimeoutSeconds = 120;

// The phases of a modpack installation, one table per catalogue: its texts and percents, the
// part of the scale its game installation takes, and the texts of its failures.
struct ModpackPhases {
  framework::Phase prepare;    // "{} {}": the loader's name and the game version
  framework::Phase downloads;  // "{}": the files done of their total, as "3/25"
  framework::Phase overrides;
  framework::Phase game;                  // the game installation's own 0..100 is shown on this range
  std::string_view failed;                // the phase of the final "error" event
  framework::FaultTexts thrown_download;  // a download that threw
};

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
  // The text of the pack's record (instances::kModpackRecordFile); none: the pack leaves none.
  std::optional<std::string> marker;
  std::optional<std::string> java_path;
};

struct ModpackInstalled {
  instances::Instance instance;  // as stored at the end
  std::uint64_t files = 0;       // downloaded and overrides written
  std::uint64_t skipped = 0;
};

Result<ModpackInstalled> run_modpack_install(framework::AppHandle& app, const ManagedStates& states,
                                             const security::HttpClient& client, const ModpackPlan& plan);

}  // namespace quarn::content
