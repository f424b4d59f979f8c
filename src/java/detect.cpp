/*
 * Finds the Java runtimes of the machine and turns them into a sorted, labelled list. A scan
 * settles the folders to search, gathers candidate executables from them in a fixed order, drops
 * repeats, probes what remains and derives the summary flags from the survivors. The gathering
 * order carries meaning: it decides which path stands for a runtime reached twice and breaks ties
 * in the final sort. Exceptions thrown on the way become failures at the two public entry points.
 */
#include "java/detect.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <set>
#include <system_error>

#include "base/file_error.h"
#include "base/log.h"
#include "base/utf8.h"
#include "java/probe.h"

namespace quarn::java {
namespace fs = std::filesystem;

namespace {

// The error_code overload makes a missing or unreadable path count as "no" instead of throwing.
bool is_regular_file_at(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// A runtime is named to the page, and chosen by the launch, by its path; one whose path is not
// UTF-8 could not be named exactly, so it is left out everywhere, with a line on standard error.
bool nameable(const fs::path& exe) {
  if (is_valid_utf8(exe.native())) return true;
  log_ignored_error("Java en " + utf8_lossy(exe.native()) + " omitido", "su ruta no es texto UTF-8 válido");
  return false;
}

// The folders inside `folder`, by name (the order the system's own file browser shows); entries
// that cannot be read are passed over, and so are folders whose name is not UTF-8, so that a
// runtime beside them is still found.
std::vector<fs::path> sub_folders(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  // An error on opening or advancing ends the loop and keeps the folders gathered so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& sub = it->path();
    if (!is_folder(sub)) continue;
    if (is_valid_utf8(sub.filename().native()))
      out.push_back(sub);
    else
      log_ignored_error("carpeta " + utf8_lossy(sub.native()) + " pasada por alto al buscar Java",
                        "su nombre no es texto UTF-8 válido");
  }
  // Directory iteration has no set order, so sorting makes find_java_exe's pick repeatable. The
  // order is by characters, not numbers: "java-17" comes before "java-8".
  std::sort(out.begin(), out.end());
  return out;
}

// A variable set to nothing gives an empty string, not nullopt, so callers must test for it where
// that matters.
std::optional<std::string> utf8_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<fs::path> find_java_exe(const fs::path& folder, int depth) {
  if (!is_folder(folder)) return std::nullopt;
  if (fs::path exe = folder / "bin" / "java"; is_regular_file_at(exe)) return exe;
  if (fs::path exe = folder / "Contents" / "Home" / "bin" / "java"; is_regular_file_at(exe)) return exe;
  // From depth 0, folder/a/b/bin/java is still found, but folder/a/b/c/bin/java is not.
  if (depth >= 2) return std::nullopt;
  // The search goes depth first, so an earlier sub-folder wins even when a later one holds its
  // executable less deep.
  for (const auto& sub : sub_folders(folder))
    if (auto found = find_java_exe(sub, depth + 1)) return found;
  return std::nullopt;
}

std::string installation_label(std::uint32_t major, bool managed) {
  return "Java " + std::to_string(major) + (managed ? " (Quarn Temurin)" : " (Sistema)");
}

JavaSearch default_java_search(fs::path runtimes) {
  JavaSearch search;
  search.runtimes = std::move(runtimes);
  search.java_home = utf8_env("JAVA_HOME");
  search.system_folders = {"/usr/lib/jvm", "/usr/java", "/opt/java"};
  // An empty HOME would give the relative path ".jdks", searched under whatever the current
  // directory is.
  if (auto home = utf8_env("HOME"); home && !home->empty())
    search.system_folders.push_back(fs::path(*home) / ".jdks");
  return search;
}

std::vector<JavaCandidate> gather_java_candidates(const JavaSearch& search) {
  std::vector<JavaCandidate> found;
  for (std::uint32_t major : kManagedMajors)
    if (auto exe = find_java_exe(search.runtimes / ("java-" + std::to_string(major))); exe && nameable(*exe))
      found.push_back({*exe, true});
  if (search.java_home)
    if (fs::path exe = fs::path(*search.java_home) / "bin" / "java"; is_regular_file_at(exe) && nameable(exe))
      found.push_back({exe, false});
  for (const auto& folder : search.system_folders)
    for (const auto& runtime : sub_folders(folder))
      if (fs::path exe = runtime / "bin" / "java"; is_regular_file_at(exe) && nameable(exe))
        found.push_back({exe, false});
  // The last resort skips the file test because a bare name is not a path that could be checked
  // here.
  if (found.empty()) found.push_back({search.last_resort, false});
  return found;
}

JavaStatus scan_java(const JavaSearch& search) {
  JavaStatus status;
  std::set<std::string> seen;
  for (const auto& candidate : gather_java_candidates(search)) {
    std::error_code ec;
    // Resolving links gives two routes to one executable the same key, while the list keeps the
    // path of the first route. A path that cannot be resolved, as a bare "java" usually cannot,
    // serves as its own key.
    fs::path key = fs::canonical(candidate.path, ec);
    if (ec) key = candidate.path;
    // The key is recorded before the probe, so an executable that fails is not probed again
    // through another link.
    if (!seen.insert(key.string()).second) continue;
    auto major = probe_java_executable(candidate.path.string());
    if (!major) continue;
    status.installations.push_back(
        {candidate.path.string(), *major, candidate.managed, installation_label(*major, candidate.managed)});
  }
  // Stability keeps the gathering order among equals: of two system Java 17 runtimes, the one from
  // JAVA_HOME stays ahead.
  std::stable_sort(status.installations.begin(), status.installations.end(),
                   [](const JavaInstallation& a, const JavaInstallation& b) {
                     if (a.major_version != b.major_version) return a.major_version > b.major_version;
                     return a.managed && !b.managed;
                   });
  for (const auto& i : status.installations) {
    status.has_any_java = true;
    // Versions 18 to 20 set neither flag: with Java 19 alone, has_any_java is true and 21 is still
    // recommended.
    status.has_java17 = status.has_java17 || i.major_version == 17 || i.major_version >= 21;
    status.has_java21 = status.has_java21 || i.major_version >= 21;
  }
  if (!status.has_java21) status.recommended_missing_major = 21;
  return status;
}

Result<fs::path> managed_runtimes_dir(const framework::AppHandle& app) {
  fs::path data = app.data_dir();
  if (data.empty()) return fail("No se pudo resolver app_data_dir: no hay carpeta de datos de usuario");
  return data / "runtimes";
}

Result<JavaStatus> scan_java_installations(const framework::AppHandle& app) {
  QUARN_TRY(fs::path runtimes, managed_runtimes_dir(app));
  try {
    return scan_java(default_java_search(std::move(runtimes)));
  } catch (const std::exception& e) {
    return fail("Error escaneando instalaciones de Java: " + thrown_error_text(e));
  }
}

Result<std::uint32_t> probe_java_major(const std::string& path) {
  try {
    return probe_java_executable(path);
  } catch (const std::exception& e) {
    return fail("Error comprobando Java: " + thrown_error_text(e));
  }
}

}  // namespace quarn::java
