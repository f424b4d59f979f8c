#pragma once
// Module screenshots, file by file:
//   gallery.h — every instance's pictures listed with thumbnails
//   thumbnail.h — a picture as a JPEG data URL within 640×360
//   memory_budget.h — the memory the gallery's workers share
//   names.h — the name rule of a screenshot and the size cap of a picture
//   files.h — one picture: full, export, delete, and the folder opener
//   commands.h — binds the module's commands
//
// The gallery: every screenshot of every instance, newest first, each with a small thumbnail.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/app_handle.h"
#include "screenshots/memory_budget.h"
#include "screenshots/names.h"
#include "screenshots/thumbnail.h"

namespace quarn::screenshots {

inline constexpr const char* kFallbackInstanceName = "Instancia";

struct ScreenshotEntry {
  std::string id;  // "<instanceId>::<fileName>"
  std::string instance_id;
  std::string instance_name;
  std::string file_name;         // exactly the name on disk, which is UTF-8
  std::int64_t modified_at = 0;  // milliseconds since 1970, 0 for anything earlier
  std::uint64_t size_bytes = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string thumb_data_url;
};

// The entry as the page receives it (members in this order: id, instanceId, instanceName,
// fileName, modifiedAt, sizeBytes, width, height, thumbDataUrl).
nlohmann::ordered_json to_value(const ScreenshotEntry& entry);

// What one listing may hold in memory at once, over all its workers: the bytes of pictures read
// and not yet done, and the pixels being decoded (see make_screenshot_thumbnail). The second is
// what the decoding of one picture may take, so a folder of pictures that each take all of it
// costs what one of them does: they are decoded one after the other.
struct ListingBudgets {
  MemoryBudget files{2 * kScreenshotSizeCap};
  MemoryBudget decoding{kMaxDecodedBytes};
};

// Walks <root>/<instance id>/screenshots of every folder whose name is a canonical instance id;
// an instance folder, a screenshots folder or a picture that is a link is passed over. Never fails for a
// folder or picture: what cannot be listed, read or decoded is left out, and so is a picture whose
// name is not UTF-8 (with a line on standard error), since the page could not name it back. Up to `workers`
// pictures are read and decoded at the same time, within the budgets. Sorted by modifiedAt, newest first;
// equal times keep the order of the walk. Fails only when there are pictures and the decoder cannot be
// started (libvips missing or unusable): an empty gallery would hide pictures that are there. Only running
// out of resources throws.
Result<std::vector<ScreenshotEntry>> scan_screenshots(const std::filesystem::path& root, unsigned workers,
                                                      ListingBudgets& budgets);
Result<std::vector<ScreenshotEntry>> scan_screenshots(const std::filesystem::path& root, unsigned workers);

// The command: the gallery of the data directory as a JSON array, or
// "Error cargando capturas de pantalla: {}" when the scan itself breaks down (the decoder cannot
// be started, resources run out).
Result<nlohmann::ordered_json> list_screenshots(const framework::AppHandle& app);

}  // namespace quarn::screenshots
