/*
 * Runs a modpack's downloads through the shared parallel runner, turning each success into a
 * progress event, and gives the game installation its range of the reporter's scale. Texts and
 * percents come from the catalogue's phase table.
 */
#include "content/modpack_frame.h"

#include <vector>

#include "framework/parallel.h"

namespace quarn::content {

Result<std::uint64_t> download_pack_files(const framework::OperationReporter& reporter,
                                          const ModpackPhases& phases, std::size_t count, std::uint64_t total,
                                          const std::function<Result<std::string>(std::size_t)>& download) {
  std::vector<std::string> shown(count);  // each written by its own job, read once it ended
  QUARN_CHECK(framework::run_in_parallel({
      .count = count,
      .slots = kModpackDownloadSlots,
      .job = [&](std::size_t i) -> Result<void> {
        // Stored before the job returns success, so on_success finds the name in its own slot.
        QUARN_TRY(shown[i], download(i));
        return {};
      },
      .faults = phases.thrown_download,
      .on_success =
          [&](std::size_t i, framework::JobsEnded ended) {
            // `total` is passed apart from `count` and may differ: with 2 jobs and a total of 3,
            // the first success shows "1/3".
            const std::string counted = std::to_string(ended.succeeded) + "/" + std::to_string(total);
            reporter.progress(phases.downloads, ended.succeeded, total, {counted}, shown[i]);
          },
  }));
  // Reached only when no job failed, so every one of the `count` files was downloaded.
  return count;
}

install::WithinOperation modpack_game(const framework::OperationReporter& reporter,
                                      const ModpackPhases& phases) {
  // Nested in the reporter's own span, so a modpack that itself has part of a larger bar keeps the
  // game inside that part.
  return {reporter.span().nested(phases.game.start, phases.game.end())};
}

}  // namespace quarn::content
