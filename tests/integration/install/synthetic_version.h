/*
 * Puts on the mirror everything the installation of one small version asks for, and keeps what a
 * test needs to check the result. The constructor serves the files first, because each answered
 * SHA-1 goes into the asset index or the profile, and publishes the finished profile last. From
 * then on `core_files` tells which paths belong in the shared folder, using the digests stored on
 * the way. The mirror is used during construction and not kept, so a later change to `profile`
 * reaches the server only when it is published again.
 */
#pragma once
// A small game version on the loopback mirror: a client jar, three libraries (one in the
// artifact form, one in the Maven form without a declared SHA-1, one native-only entry in the
// pre-1.19 layout) plus one for another system, and a virtual asset index whose two names
// share one object.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "integration/install/files.h"
#include "integration/install/mirror.h"
#include "support/temp_dir.h"
#include "unit/install/zip_writer.h"

namespace quarn::test {

inline constexpr const char* kVersion = "quarn-test-1";

// `write_zip` writes to a path, so the archive takes a detour through a temporary folder and comes
// back as bytes that no longer depend on it.
inline std::string zip_bytes(const std::vector<ZipEntry>& entries) {
  TempDir dir;
  write_zip(dir / "x.zip", entries);
  return slurp(dir / "x.zip");
}

struct SyntheticVersion {
  static constexpr const char* kClientJarUrl = "https://piston-data.mojang.com/v1/objects/c/client.jar";
  // Sixteen bytes long, the `size` that the profile declares for the client; a new text needs a
  // new number there.
  static constexpr const char* kClientJar = "client jar bytes";
  nlohmann::json profile;
  // The index below repeats the lengths of these two texts, 18 and 13, so they change together.
  std::string shared_asset = "shared sound bytes";
  std::string other_asset = "language file";
  std::string shared_sha1, other_sha1;

  explicit SyntheticVersion(Mirror& m) {
    const std::string lib = "https://libraries.minecraft.net/";
    std::string client_sha1 = m.serve(kClientJarUrl, kClientJar);
    std::string alpha_sha1 = m.serve(lib + "com/example/alpha/1.0/alpha-1.0.jar", "alpha jar");
    std::string beta_sha1 =
        m.serve("https://maven.fabricmc.net/net/example/beta/2.0/beta-2.0.jar", "beta jar");
    // Digest, two spaces, file name and a line end, the form `sha1sum` prints. A reader has to
    // take the first word, not the whole text. The profile entry for beta declares no digest, so
    // this file is the one source for it.
    m.serve("https://maven.fabricmc.net/net/example/beta/2.0/beta-2.0.jar.sha1",
            beta_sha1 + "  beta-2.0.jar\n");
    // Of these four entries only libgamma.so is expected in the natives folder, directly in it and
    // without linux/x64. The library under META-INF/ falls to the `exclude` list of the profile,
    // and README is no native library.
    std::string natives = zip_bytes({{"META-INF/MANIFEST.MF", "m"},
                                     {"META-INF/libsigned.so", "excluded"},
                                     {"linux/x64/libgamma.so", "gamma native"},
                                     {"README", "r"}});
    std::string gamma_path = "org/example/gamma-platform/3.0/gamma-platform-3.0-natives-linux.jar";
    std::string gamma_sha1 = m.serve(lib + gamma_path, natives);

    shared_sha1 = m.serve_asset(shared_asset);
    other_sha1 = m.serve_asset(other_asset);
    // The index names this object in capitals while it is served, and expected on disk, under the
    // digest as the mirror answered it. An installer that used the hash as written would ask for
    // an address nobody serves.
    std::string upper = other_sha1;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Two names carry the same hash, so one object has to end up as two files in the virtual
    // folder.
    nlohmann::json index = {{"virtual", true},
                            {"objects",
                             {{"sounds/b.ogg", {{"hash", shared_sha1}, {"size", 18}}},
                              {"sounds/a.ogg", {{"hash", shared_sha1}, {"size", 18}}},
                              {"lang/en.lang", {{"hash", upper}, {"size", 13}}}}}};
    std::string index_text = index.dump();
    std::string index_sha1 = m.serve("https://piston-meta.mojang.com/v1/packages/i/legacy.json", index_text);

    // nowhere.jar and mac.jar are named here but never served, so an installer that picks the
    // Windows classifier or the library for osx finds nothing to download. The client address
    // repeats `kClientJarUrl` and has to stay equal to it.
    profile = {
        {"id", kVersion},
        {"mainClass", "net.minecraft.client.main.Main"},
        {"downloads",
         {{"client",
           {{"url", "https://piston-data.mojang.com/v1/objects/c/client.jar"},
            {"sha1", client_sha1},
            {"size", 16}}}}},
        {"assetIndex",
         {{"id", "legacy"},
          {"url", "https://piston-meta.mojang.com/v1/packages/i/legacy.json"},
          {"sha1", index_sha1}}},
        {"libraries",
         nlohmann::json::array(
             {{{"name", "com.example:alpha:1.0"},
               {"downloads",
                {{"artifact",
                  {{"url", lib + "com/example/alpha/1.0/alpha-1.0.jar"},
                   {"path", "com/example/alpha/1.0/alpha-1.0.jar"},
                   {"sha1", alpha_sha1}}}}}},
              {{"name", "net.example:beta:2.0"}, {"url", "https://maven.fabricmc.net/"}},
              {{"name", "org.example:gamma-platform:3.0"},
               {"natives", {{"linux", "natives-linux"}, {"windows", "natives-windows-${arch}"}}},
               {"extract", {{"exclude", {"META-INF/"}}}},
               {"downloads",
                {{"classifiers",
                  {{"natives-linux", {{"url", lib + gamma_path}, {"path", gamma_path}, {"sha1", gamma_sha1}}},
                   {"natives-windows-64",
                    {{"url", lib + "nowhere.jar"},
                     {"path", "nowhere.jar"},
                     {"sha1", std::string(40, '0')}}}}}}}},
              {{"name", "ca.example:mac-only:1.0"},
               {"rules", {{{"action", "allow"}, {"os", {{"name", "osx"}}}}}},
               {"downloads",
                {{"artifact",
                  {{"url", lib + "mac.jar"}, {"path", "mac.jar"}, {"sha1", std::string(40, '1')}}}}}}})}};
    // Comes last because the profile's address holds the digest of its text.
    m.publish_version(kVersion, profile);
  }

  // Paths relative to the shared folder, complete, so a test can compare whole sets. The shared
  // object is listed once under its digest and twice under assets/virtual. The natives entries
  // hold for a Linux machine.
  std::set<std::string> core_files() const {
    return {std::string("versions/") + kVersion + "/" + kVersion + ".json",
            std::string("versions/") + kVersion + "/" + kVersion + ".jar",
            std::string("versions/") + kVersion + "/natives/libgamma.so",
            "libraries/com/example/alpha/1.0/alpha-1.0.jar",
            "libraries/net/example/beta/2.0/beta-2.0.jar",
            "libraries/org/example/gamma-platform/3.0/gamma-platform-3.0-natives-linux.jar",
            "assets/indexes/legacy.json",
            "assets/objects/" + shared_sha1.substr(0, 2) + "/" + shared_sha1,
            "assets/objects/" + other_sha1.substr(0, 2) + "/" + other_sha1,
            "assets/virtual/legacy/sounds/a.ogg",
            "assets/virtual/legacy/sounds/b.ogg",
            "assets/virtual/legacy/lang/en.lang"};
  }
};

}  // namespace quarn::test
