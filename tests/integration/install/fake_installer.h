#pragma once
// An installer jar built at test time around tests/fixtures/installer/FakeInstaller.java
// (compiled once per test program with the machine's javac). Run as the launcher runs the Forge
// and NeoForge installers, it writes its version profile under versions/<id>/ and the libraries
// it "builds" under libraries/, needs launcher_profiles.json, and ends with the chosen exit code.
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "support/temp_dir.h"
#include "unit/install/zip_writer.h"

namespace quarn::test {

struct FakeInstallerSpec {
  std::string version_id;                                      // the folder under versions/
  std::string version_json;                                    // the profile the jar carries and writes
  std::vector<std::pair<std::string, std::string>> libraries;  // path under libraries/, bytes
  int exit_code = 0;
  int stderr_chars = 0;  // letters written to standard error before it ends
};

// The compiled FakeInstaller.class, or an exception when javac cannot build it.
inline const std::string& fake_installer_class() {
  static std::once_flag once;
  static std::string bytes;
  static std::string failure;
  std::call_once(once, [] {
    static TempDir out;
    const std::string source = std::string(QUARN_SOURCE_DIR) + "/tests/fixtures/installer/FakeInstaller.java";
    auto ran = platform::run_process("javac", {"-d", out.path().string(), source});
    if (!ran) {
      failure = "javac cannot start: " + ran.error();
    } else if (ran->exit_code != 0) {
      failure = "javac failed: " + ran->err;
    } else {
      std::ifstream in(out / "FakeInstaller.class", std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
  });
  if (!failure.empty()) throw std::runtime_error(failure);
  return bytes;
}

// The installer jar's bytes.
inline std::string fake_installer_jar(const FakeInstallerSpec& spec) {
  std::string properties = "version.id=" + spec.version_id + "\nexit=" + std::to_string(spec.exit_code) +
                           "\nstderr.chars=" + std::to_string(spec.stderr_chars) + "\n";
  std::vector<ZipEntry> entries = {
      {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: FakeInstaller\r\n\r\n"},
      {"FakeInstaller.class", fake_installer_class()},
      {"version.json", spec.version_json},
  };
  for (std::size_t i = 0; i < spec.libraries.size(); ++i) {
    const std::string n = std::to_string(i);
    properties +=
        "library." + n + ".path=" + spec.libraries[i].first + "\nlibrary." + n + ".resource=lib" + n + "\n";
    entries.push_back({"lib" + n, spec.libraries[i].second});
  }
  entries.push_back({"installer.properties", properties});
  TempDir dir;
  write_zip(dir / "installer.jar", entries);
  std::ifstream in(dir / "installer.jar", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace quarn::test
