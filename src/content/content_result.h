#pragma once
// The end of a content installation into an existing instance: the check that its record is
// on disk, the move of the staged files, and the answer of the commands that install content.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"
#include "content/staging.h"
#include "json/json.h"

namespace quarn::content {

// Answered when the instance's record is not on disk (the instances module's text).
inline constexpr const char* kInstanceMissing = "La instancia no existe en disco.";

// Content goes only into an instance whose record is on disk: a folder made for a deleted
// instance would hold the files and show up nowhere. Checked before anything is fetched or
// written.
Result<void> require_instance_record(const std::filesystem::path& instance_folder);

// The end of a content installation into an existing instance: the record is checked again (it
// may have been deleted while the files came in), then the staged files are moved in all or
// nothing, a different file in the way as `existing` says. Answers how many files were moved.
Result<std::uint64_t> finish_content_install(const ContentStaging& staging,
                                             const std::filesystem::path& instance_folder,
                                             const RenameFile& rename = {},
                                             ExistingTarget existing = ExistingTarget::Refuse);

// The answer of the commands that install content into an existing instance.
struct ContentInstallResult {
  std::string message;
  std::uint64_t files_installed = 0;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using R = ContentInstallResult;
    return record<R>("ContentInstallResult", required("message", &R::message),
                     required("filesInstalled", &R::files_installed));
  }
};

}  // namespace quarn::content
