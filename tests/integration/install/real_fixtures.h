#pragma once
// The real third-party profiles beside the checkout, for serving from the loopback mirror with
// stand-in bytes in place of the files they name (the real jars are not here).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "integration/install/mirror.h"
#include "support/temp_dir.h"

namespace quarn::test {

// A real fixture below ../shared/fixtures/real, parsed; nothing when the fixtures are absent.
inline std::optional<nlohmann::json> read_real_fixture(const std::string& rel) {
  const std::filesystem::path dir = real_fixtures_dir();
  if (dir.empty() || !std::filesystem::exists(dir / rel)) return std::nullopt;
  std::ifstream in(dir / rel, std::ios::binary);
  return nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

// Serves stand-in bytes for a download object ({url, sha1, ...}) and records their digest in it.
inline void stand_in(Mirror& m, nlohmann::json& download) {
  const std::string url = download.at("url");
  download["sha1"] = m.serve(url, "stand-in for " + url);
}

}  // namespace quarn::test
