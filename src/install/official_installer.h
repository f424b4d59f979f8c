#pragma once
// Forge and NeoForge are installed by their own official installer: which version to install,
// where its installer lives, the version profile it carries, and how its run is judged.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/app_handle.h"
#include "install/loaders.h"
#include "java/java.h"
#include "security/http_client.h"

namespace quarn::install {

inline constexpr std::string_view kForgePromotionsUrl =
    "https://files.minecraftforge.net/net/minecraftforge/forge/promotions_slim.json";
inline constexpr std::string_view kForgeMaven = "https://maven.minecraftforge.net";
inline constexpr std::string_view kNeoForgeMaven = "https://maven.neoforged.net";
inline constexpr std::string_view kNeoForgeMetadataUrl =
    "https://maven.neoforged.net/releases/net/neoforged/neoforge/maven-metadata.xml";
inline constexpr std::uint64_t kNeoForgeMetadataCap = 4'194'304;
inline constexpr std::uint64_t kInstallerCap = 1'073'741'824;
inline constexpr std::uint64_t kInstallerProfileCap = 16'777'216;
inline constexpr std::size_t kInstallerErrorChars = 600;

inline constexpr const char* kJavaRequiredForLoader =
    "[JAVA_REQUIRED:21] No se encontró Java instalado para configurar el cargador de mods. Instala Java 21 "
    "desde Quarn e inténtalo de nuevo.";

// The loader version to install, as the installer's name spells it, and where that installer is.
struct OfficialInstaller {
  std::string full_version;  // "1.20.1-47.2.0" for Forge, "21.1.228" for NeoForge
  std::string url;
};

// Forge: the requested version, else the game version's recommended promotion, else its latest.
// Only ASCII letters, digits, '-', '.' and '_' are accepted in the version.
Result<OfficialInstaller> choose_forge_installer(const nlohmann::json& promotions,
                                                 const std::string& game_version,
                                                 const std::optional<std::string>& requested);

// The texts between each "<version>" and the next "</version>", trimmed, in document order.
std::vector<std::string> neoforge_versions(std::string_view metadata);

// NeoForge: the requested version when listed, else the last listed version of the game
// version's line ("1.20.4" -> "20.4.", "1.21" -> "21.0.") that is not a beta, else its last beta.
Result<OfficialInstaller> choose_neoforge_installer(const std::vector<std::string>& versions,
                                                    const std::string& game_version,
                                                    const std::optional<std::string>& requested);

// Blocking: version.json at the root of the installer jar, as one JSON value.
Result<nlohmann::json> read_installer_version_json(const std::filesystem::path& installer);

// The message of an installer that ended with `exit_code`: the first 600 characters of what it
// wrote to standard error.
std::string installer_failure(std::string_view loader_name, int exit_code, std::string_view error_output);

// The Java path the user chose, trimmed; nothing when it is absent or blank. One that holds a
// NUL or a line break is refused ("Ruta de Java inválida.").
Result<std::optional<std::string>> user_java_path(const std::optional<std::string>& chosen);

// The runtimes to choose from when the user named no Java (the product scans this machine).
using JavaLookup = std::function<Result<java::JavaStatus>()>;

// The whole Forge or NeoForge step: choose the version, download and verify its installer into
// minecraft_core/installers, read its profile, and run it once with "--installClient" unless its
// done-marker is there. Answers the installer's version profile.
Result<nlohmann::json> run_official_installer(framework::AppHandle& app, const security::HttpClient& client,
                                              const LoaderRequest& request, const JavaLookup& find_java);

}  // namespace quarn::install
