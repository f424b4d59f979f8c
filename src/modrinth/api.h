#pragma once
// Reading the Modrinth catalogue and taking files from it: the checks of the ids and game
// versions that come from the page, the three API reads, the choice of the version that fits an
// instance, and the download and digest check of a version's file. Every body is read under its
// cap while it streams in; every failure is one Spanish text that callers pass on unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "instances/instance.h"
#include "modrinth/records.h"
#include "security/fetch.h"
#include "security/http_client.h"

namespace quarn::modrinth {

inline constexpr std::string_view MODRINTH_API_BASE = "https://api.modrinth.com/v2";
inline constexpr std::uint64_t kModrinthApiMaxBytes = 16'777'216;
inline constexpr std::uint64_t kModrinthFileMaxBytes = 536'870'912;

// Exactly 8 ASCII letters or digits, else "ID de Modrinth inválido: " + the text.
Result<std::string> validate_modrinth_id(std::string_view id);

// A game version as the catalogues take it: the one version rule (instances/validation.h) over 1 to
// 40 bytes, untrimmed, else "Versión de Minecraft inválida.".
inline constexpr std::size_t kMaxCatalogueVersionBytes = 40;
Result<void> validate_minecraft_version(std::string_view version);

// API reads; a body that does not decode fails with "Respuesta de Modrinth inválida: " + the
// reader's description.
Result<ModrinthProject> fetch_modrinth_project(const security::HttpClient& client, std::string_view url);
Result<ModrinthVersion> fetch_modrinth_version(const security::HttpClient& client, std::string_view url);
Result<std::vector<ModrinthVersion>> fetch_modrinth_versions(const security::HttpClient& client,
                                                             std::string_view url);

// The text as a one-element JSON array of one string: 1.20.1 -> ["1.20.1"].
std::string modrinth_filter_value(std::string_view text);

// The first version the catalogue lists for the game version (and, for a mod, the loader, named
// in lower case). A mod for a Vanilla instance is refused before any request.
Result<ModrinthVersion> pick_modrinth_version(const security::HttpClient& client, std::string_view project_id,
                                              std::string_view game_version, instances::Loader loader,
                                              bool is_mod);

// The download of a version's file.
struct ModrinthFileFetch {
  std::string filename;  // as the catalogue names it, letter case kept
  security::Fetch fetch;
};

// The primary file of the version (else its first), its name checked against `extension`
// (lower case, with its dot) and the safe-path rules, as a fetch from the Modrinth CDN verified
// by SHA-512, else SHA-1; a file body, bounded by the stall bound rather than the total time-out.
Result<ModrinthFileFetch> modrinth_file_fetch(const ModrinthVersion& version, std::string_view extension);

struct DownloadedFile {
  std::string filename;
  std::string bytes;
};

// That file fetched into memory. Nothing is written to disk.
Result<DownloadedFile> download_modrinth_file(const security::HttpClient& client,
                                              const ModrinthVersion& version, std::string_view extension);

}  // namespace quarn::modrinth
