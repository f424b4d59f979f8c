#pragma once
// The gallery: every screenshot of every instance, newest first, each with a small thumbnail.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/app_handle.h"

namespace quarn::screenshots {

inline constexpr const char* kFallbackInstanceName = "Instancia";

struct ScreenshotEntry {
  std::string id;  // "<instanceId>::<fileName>"
  std::string instance_id;
  std::string instance_name;
  std::string file_name;
  std::int64_t modified_at = 0;  // milliseconds since 1970, 0 for anything earlier
  std::uint64_t size_bytes = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string thumb_data_url;
};

// The entry as the page receives it (members in this order: id, instanceId, instanceName,
// fileName, modifiedAt, sizeBytes, width, height, thumbDataUrl).
nlohmann::ordered_json to_value(const ScreenshotEntry& entry);

// Walks <root>/<instance id>/screenshots of every folder whose name is a canonical instance id.
// Never fails for a folder or picture: what cannot be listed, read or decoded is left out. Up to
// `workers` pictures are decoded at the same time. Sorted by modifiedAt, newest first; equal
// times keep the order of the walk. Only running out of resources throws.
std::vector<ScreenshotEntry> scan_screenshots(const std::filesystem::path& root, unsigned workers);

// The command: the gallery of the data directory as a JSON array, or
// "Error cargando capturas de pantalla: {}" when the scan itself breaks down.
Result<nlohmann::ordered_json> list_screenshots(const framework::AppHandle& app);

}  // namespace quarn::screenshots
