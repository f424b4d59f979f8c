#pragma once
// The Adoptium API's answer about the current Eclipse Temurin build of a major version: the
// records read from it and the address asked.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace quarn::java {

inline constexpr std::string_view kAdoptiumOs = "linux";
// The architecture names of the Adoptium API.
#if defined(__x86_64__)
inline constexpr std::string_view kAdoptiumArch = "x64";
#elif defined(__aarch64__)
inline constexpr std::string_view kAdoptiumArch = "aarch64";
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
inline constexpr std::string_view kAdoptiumArch = "ppc64le";
#elif defined(__s390x__)
inline constexpr std::string_view kAdoptiumArch = "s390x";
#elif defined(__riscv) && __riscv_xlen == 64
inline constexpr std::string_view kAdoptiumArch = "riscv64";
#elif defined(__arm__)
inline constexpr std::string_view kAdoptiumArch = "arm";
#else
inline constexpr std::string_view kAdoptiumArch = "x32";
#endif
inline constexpr std::string_view kImageTypes[] = {"jre", "jdk"};

struct AdoptiumPackage {
  std::string name;  // the file name: ".zip" or a gzip-compressed tar
  std::string link;
  std::uint64_t size = 0;
  std::string checksum;  // SHA-256, hexadecimal
  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<AdoptiumPackage>(
        "AdoptiumPackage", required("name", &AdoptiumPackage::name), required("link", &AdoptiumPackage::link),
        defaulted("size", &AdoptiumPackage::size), defaulted("checksum", &AdoptiumPackage::checksum));
  }
};

struct AdoptiumBinary {
  std::optional<AdoptiumPackage> package;
  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<AdoptiumBinary>("AdoptiumBinary", optional("package", &AdoptiumBinary::package));
  }
};

struct AdoptiumAsset {
  std::string release_name;
  std::optional<AdoptiumBinary> binary;
  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<AdoptiumAsset>("AdoptiumAsset", defaulted("release_name", &AdoptiumAsset::release_name),
                                 optional("binary", &AdoptiumAsset::binary));
  }
};

// https://api.adoptium.net/v3/assets/latest/<major>/hotspot?architecture=…&image_type=…&os=…&vendor=eclipse
std::string adoptium_query_url(std::uint32_t major, std::string_view image_type);

// The package of the answer's first asset, if it has one (later assets are never looked at).
struct ChosenPackage {
  std::string release_name;
  AdoptiumPackage package;
};
std::optional<ChosenPackage> first_package(const std::vector<AdoptiumAsset>& assets);

}  // namespace quarn::java
