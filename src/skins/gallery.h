#pragma once
// The skin gallery: the user's skins in the folder "skins" of the data directory, each one a
// texture (<id>.png, the PNG bytes as received) and its record (<id>.json, pretty JSON that carries
// the picture as a data URL, so that listing never opens a PNG). Nothing is kept in memory: every
// operation reads and writes the folder afresh. The same folder holds the per-account assignment
// files of the application (account-<id>.json), which the listing skips.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "framework/app_handle.h"
#include "json/json.h"

namespace quarn::skins {

struct SavedSkin {
  std::string id;
  std::string name;
  std::string model;    // "classic" or "slim"
  std::string dataUrl;  // "data:image/png;base64,…"

  bool operator==(const SavedSkin&) const = default;
  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<SavedSkin>("SavedSkin", required("id", &SavedSkin::id), required("name", &SavedSkin::name),
                             required("model", &SavedSkin::model), required("dataUrl", &SavedSkin::dataUrl))
        .objects_only();
  }
};

inline constexpr std::string_view kDefaultSkinName = "Skin personalizada";
inline constexpr std::size_t kMaxSkinNameChars = 60;
inline constexpr std::array<std::string_view, 8> kDefaultSkins = {"Steve", "Alex",   "Zuri", "Sunny",
                                                                  "Noor",  "Makena", "Kai",  "Efe"};

// <data dir>/skins, created with its parents when missing.
Result<std::filesystem::path> skins_dir(const framework::AppHandle& app);

// "data:image/png;base64," and the standard padded Base64 of the bytes.
std::string png_data_url(std::string_view png);

// Adds one entry: checks the model and the picture, writes the texture, then the record (each
// through a temporary file and a rename). Every call makes a new entry.
Result<SavedSkin> save_skin_to_gallery(const framework::AppHandle& app, std::string png,
                                       std::string_view requested_name, std::string_view model);

// The entries whose record is well-formed and names its own file, in the order the folder lists
// them.
Result<std::vector<SavedSkin>> list_saved_skins(const framework::AppHandle& app);

// A PNG file chosen by the user. An empty or blank name takes the file's name without extension.
Result<SavedSkin> import_local_skin(const framework::AppHandle& app, const std::filesystem::path& source,
                                    std::string_view name, std::string_view model);

// The texture URL of a default skin (canonical name) for a model.
std::string default_skin_url(std::string_view canonical_name, std::string_view model);

// One of the default skins, downloaded from the mirror through the size-capped fetch.
Result<SavedSkin> download_default_skin(const framework::AppHandle& app, std::string_view name,
                                        std::string_view model);

// Removes both files of an entry; a file that is missing or cannot be removed is passed over.
Result<void> delete_saved_skin(const framework::AppHandle& app, std::string_view skin_id);

}  // namespace quarn::skins
