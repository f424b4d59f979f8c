#pragma once
// Module content, file by file:
//   content_install.h — the one content installer, running a catalogue's plan (wording and a walk of files)
//   modpack_install.h — the one modpack installer: a catalogue's plan becomes a new, installed instance
//   loader_upgrade.h — the loader switch or new instance a mod needs, and ManagedStates
//   install_guard.h — one content or modpack installation per instance at a time
//   content_state.h — the instances with an installation under way
//   content_result.h — the end of a content installation and its answer
//   staging.h — the staging folder and its two-phase finish
//   content_kind.h — the content kinds and their folders
//   catalogue_records.h — the records both catalogues answer the page with
//   catalogue_file_fetch.h — the wording of a catalogue file's download, and a pack file's verified fetch
//   pack_paths.h — the paths a modpack may write, the one walk of its overrides and their writer
//   loader_names.h — loader names as catalogues write them, and their icons
//
// The one installation of catalogue content into an existing instance. A catalogue answers a plan:
// its wording and rules, and a walk that decides on the files one after another (a mod, then what
// it requires). The installer holds the instance for the run, fetches and verifies each file into
// the staging folder as soon as the walk names it, and moves them in all or nothing once the walk
// is done; the instance does not change on any failure.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "content/content_result.h"
#include "content/content_state.h"
#include "content/staging.h"
#include "framework/app_handle.h"
#include "instances/paths.h"
#include "security/fetch.h"
#include "security/http_client.h"

namespace quarn::content {

// The total time-out of each API answer; the files, file bodies, have the stall bound.
inline constexpr std::uint64_t kContentInstallTimeoutSeconds = 120;

// One file of a plan: its path in the instance ("mods/x.jar", as formed) and its fetch (address,
// hosts, digest, size cap and the wording of its faults).
struct PlannedContentFile {
  std::string target;
  security::Fetch fetch;
};

// Takes the walk's next file; it is fetched, verified and staged before the walk goes on.
using AddPlannedFile = std::function<Result<void>(const PlannedContentFile& file)>;
// The catalogue's walk over its files, with the installation's client.
using ContentPlanWalk =
    std::function<Result<void>(const security::HttpClient& client, const AddPlannedFile& add)>;

// What the answer counts.
enum class CountedFiles {
  Moved,   // the files that had to be moved in (an equal one already there is not counted)
  Staged,  // every file of the run
};

// A catalogue's rules for its content installations.
struct ContentInstallRules {
  std::string_view busy;    // the refusal of a second installation into one instance
  std::string_view answer;  // the success message; "{}" is the count
  CountedFiles counted = CountedFiles::Moved;
  ExistingTarget existing = ExistingTarget::Refuse;
  StagingLimits limits;
  RenameFile rename;  // empty: a plain rename
};

struct ContentPlan {
  ContentInstallRules rules;
  ContentPlanWalk walk;
};

// Marks the instance busy (or refuses with the rules' text), checks that its record is on disk in
// `folder` (the instance's folder), creates the staging folder and the client, runs the walk, and
// finishes: the record is checked again and the staged files are moved in. Answers the rules'
// message with the count.
Result<ContentInstallResult> run_content_install(framework::AppHandle& app, ContentState& state,
                                                 const instances::InstanceId& instance_id,
                                                 const std::filesystem::path& folder,
                                                 const ContentPlan& plan);

}  // namespace quarn::content
