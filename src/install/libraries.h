#pragma once
// How one library entry of a version profile becomes a verified download.
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "install/downloads.h"
#include "install/version_profile.h"
#include "security/http_client.h"

namespace quarn::install {

// The official library repository, used when an entry names no repository of its own.
inline constexpr std::string_view kDefaultLibraryRepository = "https://libraries.minecraft.net/";

// A job for the entry's jar, nothing when the entry yields no download, or an error text.
// Entries without a 40-digit SHA-1 cost one request for the repository's ".sha1" file.
Result<std::optional<DownloadJob>> resolve_library_download(const ProfileLibrary& entry,
                                                            const std::filesystem::path& libraries,
                                                            const security::HttpClient& client);

// Forge and NeoForge profiles list files that their installer builds on this machine, with an
// empty download address. Such an entry is satisfied by the file the installer left: true when
// the entry is one and its file is there (with the declared SHA-1, when one is declared), false
// for any other entry, and an error when the file is missing or different.
Result<bool> check_installer_built_library(const ProfileLibrary& entry,
                                           const std::filesystem::path& libraries);

// A 40-digit hexadecimal SHA-1 of either case, lower-cased; nothing for anything else.
std::optional<std::string> declared_sha1(std::string_view text);

}  // namespace quarn::install
