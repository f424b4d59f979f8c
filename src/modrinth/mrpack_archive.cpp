#include "modrinth/mrpack_archive.h"

#include <optional>

#include "archive/zip_reader.h"
#include "json/value_count.h"
#include "security/safe_path.h"

namespace quarn::modrinth {

namespace {

constexpr const char* kIndexTooLarge = "modrinth.index.json supera el límite permitido.";

bool skipped(std::string_view stored, std::string_view name) {
  if (stored.empty() || stored.back() == '/' || stored.back() == '\\') return true;
  if (name.starts_with("__MACOSX/") || name == ".DS_Store") return true;
  const auto slash = name.rfind('/');
  return slash != std::string_view::npos && name.substr(slash + 1) == ".DS_Store";
}

// The rest of `name` after `prefix`, when there is a rest.
std::optional<std::string_view> under(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || !name.starts_with(prefix)) return std::nullopt;
  return name.substr(prefix.size());
}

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

  std::optional<MrpackIndex> index;
  std::vector<OverrideFile> overrides;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < zip.entries().size(); ++i) {
    const archive::ZipEntry& entry = zip.entries()[i];
    std::string name = entry.name;
    for (char& c : name)
      if (c == '\\') c = '/';
    if (skipped(entry.name, name)) continue;
    QUARN_CHECK(security::safe_relative_path(name));

    const bool is_index = name == "modrinth.index.json";
    // Every stream stops at the declared size, so the limits are judged on it before reading.
    if (is_index && entry.size > limits.max_index_bytes) return fail(kIndexTooLarge);
    if (entry.size > limits.max_entry_bytes)
      return fail("La entrada " + name + " del .mrpack supera el límite de 512 MB por archivo.");
    total += entry.size;
    if (total > limits.max_total_bytes)
      return fail("El .mrpack supera el límite de extracción segura (1 GB).");

    auto rest = under(name, "overrides/");
    if (!rest) rest = under(name, "client-overrides/");
    QUARN_TRY(std::string data, read_whole(zip, i, is_index || rest));
    if (!is_index && !rest) continue;
    if (is_index) {
      if (json::count_values(data, limits.max_index_values) > limits.max_index_values)
        return fail(kIndexTooLarge);
      auto parsed = parse_mrpack_index(data);
      if (!parsed) return fail("modrinth.index.json inválido: " + parsed.error());
      index = std::move(*parsed);
      continue;
    }
    QUARN_TRY(const auto relative, security::safe_relative_path(*rest));
    overrides.push_back({relative.generic_string(), std::move(data)});
  }
  if (!index) return fail("El paquete .mrpack no contiene modrinth.index.json.");
  return MrpackContents{std::move(*index), std::move(overrides)};
}

}  // namespace quarn::modrinth
