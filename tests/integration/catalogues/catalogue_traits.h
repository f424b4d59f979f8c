#pragma once
// Each catalogue as the shared cases see it: a mirror that serves its records under the real host
// names, and the installation of one of its projects into an instance.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/content_result.h"
#include "content/content_state.h"
#include "curseforge/api_key.h"
#include "curseforge/install.h"
#include "framework/app_handle.h"
#include "integration/curseforge/mirror.h"
#include "integration/modrinth/modrinth_mirror.h"
#include "modrinth/install.h"
#include "support/scoped_env.h"

namespace quarn::test_catalogue_traits {

// Projects are numbered from 1; each catalogue names them its own way.
struct ModrinthCatalogue {
  static constexpr const char* kBusy = "Ya hay otra instalación de contenido en curso en esta instancia.";

  explicit ModrinthCatalogue(test::HttpsFixtureServer& server) : server_(server), mirror_(server) {}

  std::optional<std::string> unavailable() const { return std::nullopt; }

  static std::string project(int n) { return test::catalogue_id('P', n); }
  static std::string version(int n) { return test::catalogue_id('V', n); }

  // A mod whose one version holds `file` and requires the projects `required`.
  void mod(int n, const std::string& file, const std::string& bytes, const std::vector<int>& required = {}) {
    nlohmann::json dependencies = nlohmann::json::array();
    for (int r : required) dependencies.push_back(test::ModrinthMirror::requires_project(project(r)));
    mirror_.project(project(n), "mod");
    mirror_.version(project(n), version(n), {file, bytes, {"1.20.1"}, {"fabric"}, dependencies});
  }
  // A mod without a version for the instance.
  void without_file(int n) { mirror_.project(project(n), "mod"); }
  // The file of mod `n` is served with other bytes than its digest says.
  void corrupt(int n, const std::string& file, const std::string& bytes) {
    serve(n, file, test::FixtureResponse::text(bytes));
  }
  // The file of mod `n` is served as `response` gives it.
  void serve(int n, const std::string& file, test::FixtureResponse response) {
    server_.add("/data/" + project(n) + "/versions/" + version(n) + "/" + file, std::move(response), "",
                test::kModrinthCdn);
  }
  static std::string unsafe_name_refusal(const std::string& file) {
    return "Nombre de archivo inválido: " + file;
  }
  // The catalogue's own rule for a file's name (240 bytes) is stricter than the disk's.
  static constexpr std::size_t kLongestFileName = 240;
  static std::string too_long_refusal(const std::string& file) { return unsafe_name_refusal(file); }
  static std::string answer(int files) {
    return "Contenido instalado y verificado (" + std::to_string(files) + " archivos nuevos).";
  }

  Result<content::ContentInstallResult> install(framework::AppHandle& app, content::ContentState& state,
                                                int n, const std::string& instance_id) const {
    return modrinth::install_modrinth_project(app, state, project(n), instance_id, "1.20.1", "Fabric");
  }

 private:
  test::HttpsFixtureServer& server_;
  test::ModrinthMirror mirror_;
};

struct CurseForgeCatalogue {
  static constexpr const char* kBusy = "Ya hay otra instalación en curso en esta instancia.";

  explicit CurseForgeCatalogue(test::HttpsFixtureServer& server)
      : server_(server),
        mirror_(server),
        key_(curseforge::kApiKeyEnvironmentVariable, "mirror-key-0123456789") {}

  std::optional<std::string> unavailable() const {
    if (curseforge::read_stored_curseforge_key()) return "a CurseForge key is stored in this keyring";
    return std::nullopt;
  }

  void mod(int n, const std::string& file, const std::string& bytes, const std::vector<int>& required = {}) {
    test::MirrorFile entry{file, bytes};
    for (int r : required) entry.dependencies.emplace_back(static_cast<std::uint64_t>(r), kRequired);
    mirror_.add_project(static_cast<std::uint64_t>(n), "Mod " + std::to_string(n), kModClass, {entry});
  }
  void without_file(int n) { mirror_.add_project(static_cast<std::uint64_t>(n), "Mod", kModClass, {}); }
  void corrupt(int n, const std::string& file, const std::string& bytes) {
    serve(n, file, test::FixtureResponse::text(bytes));
  }
  void serve(int n, const std::string& file, test::FixtureResponse response) {
    server_.add("/files/" + std::to_string(n * 100) + "/" + file, std::move(response), "",
                "edge.forgecdn.net");
  }
  static std::string unsafe_name_refusal(const std::string& file) {
    return "Segmento de ruta no permitido: " + file;
  }
  static constexpr std::size_t kLongestFileName = 255;
  static std::string too_long_refusal(const std::string& file) {
    return "El archivo «mods/" + file + "» tiene un nombre demasiado largo para el disco.";
  }
  static std::string answer(int files) {
    return "Instalado desde CurseForge (" + std::to_string(files) + " archivos verificados).";
  }

  Result<content::ContentInstallResult> install(framework::AppHandle& app, content::ContentState& state,
                                                int n, const std::string& instance_id) const {
    return curseforge::install_cf_project_into_instance(app, state, static_cast<std::uint64_t>(n),
                                                        instance_id, "1.20.1", "Fabric");
  }

 private:
  static constexpr std::uint32_t kModClass = 6;
  static constexpr std::uint32_t kRequired = 3;
  test::HttpsFixtureServer& server_;
  test::CurseForgeMirror mirror_;
  test::ScopedEnv key_;
};

}  // namespace quarn::test_catalogue_traits
