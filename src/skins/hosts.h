#pragma once
// The remote places of the skins: the hosts a default skin may be downloaded from, where the
// default textures lie, and where a Microsoft account's skin is uploaded.
#include <array>
#include <string_view>

namespace quarn::skins {

inline constexpr std::array<std::string_view, 2> SKIN_HOSTS = {
    "api.minecraftservices.com",
    "raw.githubusercontent.com",
};

// A public mirror of the game's client assets, one branch per game version; the default skins are
// taken from its 1.21.4 branch.
inline constexpr std::string_view kDefaultSkinMirrorRoot =
    "https://raw.githubusercontent.com/InventivetalentDev/minecraft-assets/";

inline constexpr std::string_view kSkinUploadUrl =
    "https://api.minecraftservices.com/minecraft/profile/skins";

}  // namespace quarn::skins
