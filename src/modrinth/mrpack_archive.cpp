#include "modrinth/mrpack_archive.h"

#include <optional>

#include "archive/zip_reader.h"
#include "content/pack_paths.h"
#include "json/value_count.h"

namespace quarn::modrinth {

namespace {

constexpr const char* kIndexTooLarge = "modrinth.index.json supera el límite permitido.";

// The entry's bytes, or only their check when `keep` is false (a dropped entry is streamed
// through a small buffer, never held).
Result<std::string> read_whole(const archive::ZipArchive& zip, std::size_t index, bool keep) {
  auto stream = zip.open_entry(index);
  if (!stream) return fail("Error leyendo entrada del .mrpack: " + stream.error());
  std::string data;
  if (keep) data.reserve(static_cast<std::size_t>(zip.entries()[index].size));
  std::string scratch(65'536, '\0');
  for (;;) {
    auto n = (*stream)->read(scratch.data(), scratch.size());
    if (!n) return fail("Error descomprimiendo entrada del .mrpack: " + n.error());
    if (*n == 0) return data;
    if (keep) data.append(scratch.data(), *n);
  }
}

}  // namespace

Result<MrpackContents> read_mrpack_archive(std::string_view bytes, const MrpackReadLimits& limits) {
  auto opened = archive::ZipArchive::open(bytes);
  if (!opened) return fail("Archivo .mrpack inválido: " + opened.error());
  const archive::ZipArchive& zip = *opened;
  if (zip.entries().size() > limits.max_entries)
    return fail("El .mrpack excede el límite máximo de entradas.");

  // The index and the overrides lie side by side; every other entry is read through and dropped.
  const content::PackWalk walk{.folders = {"overrides/", "client-overrides/"}, .every_entry = true};
  std::optional<MrpackIndex> index;
  std::vector<OverrideFile> overrides;
  std::uint64_t total = 0;
  QUARN_CHECK(
      content::walk_pack(zip.entries(), walk, [&](std::size_t i, content::PackEntry entry) -> Result<void> {
        // Known by the one name the walk gives the entry: the index is never an override too.
        const bool is_index = entry.name == "modrinth.index.json";
        // Every stream stops at the declared size, so the limits are judged on it before reading.
        const std::uint64_t size = zip.entries()[i].size;
        if (is_index && size > limits.max_index_bytes) return fail(kIndexTooLarge);
        if (size > limits.max_entry_bytes)
          return fail("La entrada " + entry.name + " del .mrpack supera el límite de 512 MB por archivo.");
        total += size;
        if (total > limits.max_total_bytes)
          return fail("El .mrpack supera el límite de extracción segura (1 GB).");

        QUARN_TRY(std::string data, read_whole(zip, i, is_index || entry.override_path));
        if (entry.override_path) {
          overrides.push_back({std::move(*entry.override_path), std::move(data)});
        } else if (is_index) {
          if (json::count_values(data, limits.max_index_values) > limits.max_index_values)
            return fail(kIndexTooLarge);
          auto parsed = parse_mrpack_index(data);
          if (!parsed) return fail("modrinth.index.json inválido: " + parsed.error());
          index = std::move(*parsed);
        }
        return {};
      }));
  if (!index) return fail("El paquete .mrpack no contiene modrinth.index.json.");
  return MrpackContents{std::move(*index), std::move(overrides)};
}

}  // namespace quarn::modrinth
