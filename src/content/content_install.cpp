/*
 * Runs a catalogue's plan against one existing instance, from the busy mark to the final move. The
 * plan's walk calls back for each file, which is staged before the walk continues, and only a walk
 * that succeeds reaches the move. Each step returns early on failure.
 */
#include "content/content_install.h"

#include <filesystem>

#include "content/install_guard.h"

namespace quarn::content {

namespace {

namespace fs = std::filesystem;

std::string answer_text(std::string_view answer, std::uint64_t count) {
  std::string text(answer);
  if (const std::size_t at = text.find("{}"); at != std::string::npos)
    text.replace(at, 2, std::to_string(count));
  return text;
}

}  // namespace

Result<ContentInstallResult> run_content_install(framework::AppHandle& app, ContentState& state,
                                                 const instances::InstanceId& instance_id,
                                                 const fs::path& folder, const ContentPlan& plan) {
  const ContentInstallRules& rules = plan.rules;
  // Declared first and so destroyed last: the instance stays marked until the client and the
  // staging object are gone.
  QUARN_TRY(const ContentInstallGuard busy, ContentInstallGuard::begin(state, instance_id, rules.busy));
  QUARN_CHECK(require_instance_record(folder));
  QUARN_TRY(ContentStaging staging, ContentStaging::create(app.data_dir(), rules.limits));
  QUARN_TRY(const auto client,
            security::build_http_client(kContentInstallTimeoutSeconds, app.network_overrides()));

  // Captures locals by reference, so the walk must not keep it after returning.
  const AddPlannedFile add = [&](const PlannedContentFile& file) {
    return staging.stage_fetched(file.target, *client, file.fetch);
  };
  QUARN_CHECK(plan.walk(*client, add));

  QUARN_TRY(const std::uint64_t moved, finish_content_install(staging, folder, rules.rename, rules.existing));
  // With three files staged and one already there unchanged, Moved counts 2 and Staged 3.
  const std::uint64_t counted = rules.counted == CountedFiles::Moved ? moved : staging.files().size();
  return ContentInstallResult{answer_text(rules.answer, counted), counted};
}

}  // namespace quarn::content
