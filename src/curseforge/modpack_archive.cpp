/*
 * Reads a CurseForge modpack from memory into its parsed manifest and the contents of its override
 * files, and turns the manifest's loader ids into a loader and version. The manifest has to come
 * first, because it names the folder the overrides are taken from. Sizes and counts are judged
 * before the data they concern is unpacked or parsed, and the first breach fails the whole read,
 * so no partial pack comes out.
 */
#include "curseforge/modpack_archive.h"

#include "archive/zip_reader.h"
#include "base/ascii.h"
#include "content/pack_paths.h"
#include "json/value_count.h"

namespace quarn::curseforge {

namespace {

Result<std::string> read_all(const archive::ZipArchive& zip, std::size_t index, std::string_view context) {
  auto data = zip.read_entry(index);
  if (!data) return fail(std::string(context) + data.error());
  return std::move(data).value();
}

// Without a name the folder is `overrides`. Slashes at both ends are stripped and one is put back,
// so `/files//` becomes `files/`, a prefix that does not fit `files-old/x`.
std::string override_prefix(const std::optional<std::string>& folder) {
  std::string_view name = folder ? std::string_view(*folder) : std::string_view("overrides");
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  return std::string(name) + "/";
}

}  // namespace

Result<CfModpackContents> read_cf_modpack_archive(std::string_view bytes, const CfModpackLimits& limits) {
  auto opened = archive::ZipArchive::open(bytes);
  if (!opened) return fail("Modpack CurseForge .zip inválido: " + opened.error());
  const archive::ZipArchive& zip = *opened;
  if (zip.entries().size() > limits.max_entries)
    return fail("El modpack supera el límite máximo de archivos.");

  const auto manifest_at = zip.find("manifest.json");
  if (!manifest_at) return fail("El archivo .zip no contiene manifest.json de CurseForge.");
  if (zip.entries()[*manifest_at].size > limits.max_manifest_bytes)
    return fail("manifest.json supera el límite permitido.");
  QUARN_TRY(const std::string manifest_text, read_all(zip, *manifest_at, "Error leyendo manifest.json: "));
  // The byte limit alone is not enough: an array such as `[0,0,0]` spends about two bytes per
  // value, so 16 MB of text could hold some eight million. Counting comes before the records are
  // built.
  if (json::count_values(manifest_text, limits.max_manifest_values) > limits.max_manifest_values)
    return fail("manifest.json supera el límite permitido.");
  auto manifest = json::from_text<CfManifest>(manifest_text);
  if (!manifest) return fail("manifest.json inválido: " + manifest.error());

  // The manifest is the entry of that stored name, and nothing else: whatever other name it carries
  // does not make it an override too.
  const content::PackWalk walk{.folders = {override_prefix(manifest->overrides)},
                               .refuse_launcher_names = true,
                               .own_record = manifest_at};
  std::vector<CfOverrideFile> overrides;
  std::uint64_t total = 0;
  QUARN_CHECK(
      content::walk_pack(zip.entries(), walk, [&](std::size_t i, content::PackEntry entry) -> Result<void> {
        std::string& relative = *entry.override_path;
        // Every stream stops at the declared size, so the limits are judged on it before reading.
        const std::uint64_t size = zip.entries()[i].size;
        if (size > limits.max_override_bytes)
          return fail("El override " + relative + " supera el límite de 256 MB por archivo.");
        // Added after the per-file check and judged at once, so with the default limits the sum
        // stays below 1.25 GB and cannot wrap.
        total += size;
        if (total > limits.max_total_bytes) return fail("Los overrides del modpack superan 1 GB.");
        QUARN_TRY(std::string data, read_all(zip, i, "Error descomprimiendo override: "));
        overrides.push_back({std::move(relative), std::move(data)});
        return {};
      }));
  return CfModpackContents{std::move(*manifest), std::move(overrides)};
}

// The match is anchored at the start, so `neoforge-` is not mistaken for `forge-` and the table's
// order does not matter. `NeoForge-21.1.5` is lowered, loses its first 9 characters and gives
// NeoForge with version `21.1.5`.
CfLoaderChoice parse_cf_loader_id(std::string_view id) {
  const std::string lower = ascii_lowercase(id);
  struct Prefix {
    std::string_view text;
    instances::Loader loader;
  };
  static constexpr Prefix kPrefixes[] = {{"forge-", instances::Loader::Forge},
                                         {"fabric-", instances::Loader::Fabric},
                                         {"neoforge-", instances::Loader::NeoForge},
                                         {"quilt-", instances::Loader::Quilt}};
  for (const auto& p : kPrefixes) {
    if (std::string_view(lower).starts_with(p.text)) return {p.loader, lower.substr(p.text.size())};
  }
  return {};
}

CfLoaderChoice choose_cf_loader(const std::vector<CfManifestLoader>& loaders) {
  if (loaders.empty()) return {};
  // The first primary entry settles the choice even if its id is unknown: the result is then
  // Vanilla, and later loaders are not tried.
  for (const auto& l : loaders)
    if (l.primary) return parse_cf_loader_id(l.id);
  return parse_cf_loader_id(loaders.front().id);
}

}  // namespace quarn::curseforge
