#pragma once
// The hosts that the game and loader installation and the version list may fetch from.
#include <array>
#include <string_view>

namespace quarn::install {

inline constexpr std::array<std::string_view, 14> GAME_DOWNLOAD_HOSTS = {
    "piston-meta.mojang.com",            // version metadata
    "piston-data.mojang.com",            // game files
    "launchermeta.mojang.com",           // legacy version metadata
    "launcher.mojang.com",               // legacy game files
    "resources.download.minecraft.net",  // asset objects
    "libraries.minecraft.net",           // official libraries
    "meta.fabricmc.net",
    "maven.fabricmc.net",
    "meta.quiltmc.org",
    "maven.quiltmc.org",
    "maven.minecraftforge.net",
    "files.minecraftforge.net",  // Forge promotions file
    "maven.neoforged.net",
    "repo1.maven.org",  // Maven Central
};

}  // namespace quarn::install
