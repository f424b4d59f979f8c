/*
 * Keeps the skin gallery on disk and fills it from local files and from the mirror of default
 * skins. Import and download each obtain the PNG bytes in their own way, then both end in
 * save_skin_to_gallery, which checks them and writes the texture followed by the record. Listing
 * reads the records alone and skips whatever is not a valid one. The folder is the only shared
 * state, and listing, saving and deleting reach it through skins_dir, which creates it when
 * missing.
 */
#include "skins/gallery.h"

#include <system_error>

#include "base/ascii.h"
#include "base/file_error.h"
#include "base/log.h"
#include "base/text.h"
#include "base/utf8.h"
#include "platform/atomic_file.h"
#include "platform/durable.h"
#include "platform/uuid.h"
#include "security/digest.h"
#include "security/fetch.h"
#include "skins/checks.h"
#include "skins/hosts.h"

namespace quarn::skins {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kDownloadTimeoutSeconds = 30;

// The record of a listed entry, or nothing when the file is not one: another kind of file, a
// stem that is no canonical id, unreadable or malformed text, or a record of another id. A file
// named as a record that is none leaves a line on standard error.
std::optional<SavedSkin> listed_entry(const fs::path& path) {
  // The texture and the temporary files drop out here: a name ending in ".json.tmp" has the
  // extension ".tmp", so a half-written record is not read.
  if (path.extension() != ".json") return std::nullopt;
  const std::string stem = path.stem().string();
  // Assignment files such as "account-<id>.json" fail this check and are skipped without a log
  // line, since they belong in the folder.
  if (!validate_skin_id(stem)) return std::nullopt;
  const auto skipped = [&](std::string_view why) {
    log_ignored_error("registro de skin omitido " + path.string(), why);
    return std::nullopt;
  };
  std::string cause;
  auto text = platform::read_file(path, &cause);
  if (!text) return skipped(cause);
  if (!is_valid_utf8(*text)) return skipped("no es texto UTF-8 válido");
  auto skin = json::from_text<SavedSkin>(*text);
  if (!skin) return skipped(skin.error());
  // Deletion builds its file names from the id, so a copied record that kept its old id would, if
  // listed, lead to another entry's files being removed.
  if (skin->id != stem) return skipped("el registro es de la skin " + skin->id);
  return std::move(*skin);
}

// Trimming comes before the cut, so leading blanks do not use up the 60 characters. A name of 75
// characters keeps its first 60, and a blank one becomes the default name.
std::string display_name(std::string_view requested) {
  std::string name(first_chars(trim_unicode(requested), kMaxSkinNameChars));
  return name.empty() ? std::string(kDefaultSkinName) : name;
}

}  // namespace

Result<fs::path> skins_dir(const framework::AppHandle& app) {
  const fs::path data = app.data_dir();
  // Without this test the path would become the relative "skins", and the gallery would land in
  // the current working directory.
  if (data.empty())
    return fail("No se pudo resolver app_data_dir: no se pudo determinar la carpeta de datos del usuario");
  fs::path dir = data / "skins";
  if (const std::error_code ec = platform::create_folders_flushed(dir))
    return fail("No se pudo crear la carpeta de skins: " + file_error_text(ec));
  return dir;
}

std::string png_data_url(std::string_view png) {
  return "data:image/png;base64," + security::base64_encode(png);
}

Result<SavedSkin> save_skin_to_gallery(const framework::AppHandle& app, std::string png,
                                       std::string_view requested_name, std::string_view model) {
  // Both checks run before the folder is touched, so a refused skin leaves nothing behind.
  QUARN_TRY(std::string checked_model, validate_skin_model(model));
  QUARN_CHECK(validate_skin_png(png, "Error validando PNG: "));
  // One id names both files and goes into the record; listed_entry relies on the file name and the
  // record agreeing.
  const std::string id = platform::new_uuid_v4();
  QUARN_TRY(const fs::path dir, skins_dir(app));

  if (auto failed =
          platform::write_file_atomic(dir / (id + ".png"), png, platform::temp_name(id + "-", ".png.tmp")))
    return fail(failed->stage == platform::AtomicWriteFailure::Stage::WriteTemporary
                    ? "No se pudo guardar el archivo PNG de la skin: " + failed->cause
                    : "No se pudo confirmar la skin en disco: " + failed->cause);

  // Base64 turns every 3 bytes into 4 characters, so a texture of 1,048,576 bytes adds 1,398,104
  // characters to the record, besides the prefix.
  SavedSkin skin{id, display_name(requested_name), std::move(checked_model), png_data_url(png)};
  // The entry appears when its record is renamed into place; a failure here leaves the texture
  // without a record, which the listing does not show.
  if (auto failed = platform::write_file_atomic(dir / (id + ".json"), json::to_json_pretty(skin),
                                                platform::temp_name(id + "-", ".json.tmp")))
    return fail(failed->stage == platform::AtomicWriteFailure::Stage::WriteTemporary
                    ? "No se pudieron guardar los metadatos de la skin: " + failed->cause
                    : "No se pudo confirmar el registro de la skin: " + failed->cause);
  return skin;
}

Result<std::vector<SavedSkin>> list_saved_skins(const framework::AppHandle& app) {
  QUARN_TRY(const fs::path dir, skins_dir(app));
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return fail("No se pudo listar la galería de skins: " + file_error_text(ec));
  std::vector<SavedSkin> skins;
  // The iterator is advanced by hand because a range-for would throw on a read error. Such an
  // error gives up the whole listing, while a bad record costs only its own entry.
  for (const fs::directory_iterator end; it != end;) {
    if (auto skin = listed_entry(it->path())) skins.push_back(std::move(*skin));
    it.increment(ec);
    if (ec) return fail("Error leyendo galería de skins: " + file_error_text(ec));
  }
  return skins;
}

Result<SavedSkin> import_local_skin(const framework::AppHandle& app, const fs::path& source,
                                    std::string_view name, std::string_view model) {
  std::error_code ec;
  // Symbolic links are followed, so a link to a regular file is accepted.
  const fs::file_status status = fs::status(source, ec);
  if (ec) return fail("No se pudo acceder al archivo seleccionado: " + file_error_text(ec));
  if (!fs::is_regular_file(status)) return fail("La ruta seleccionada no es un archivo.");
  const std::uintmax_t size = fs::file_size(source, ec);
  if (ec) return fail("No se pudo acceder al archivo seleccionado: " + file_error_text(ec));
  // Refuses a large file before any of it is read. Exactly 1,048,576 bytes still passes, and an
  // empty file is left to validate_skin_png.
  if (size > kMaxSkinBytes) return fail("El archivo PNG supera el límite de 1 MB.");
  std::string cause;
  // The limit holds while reading too, should the file grow in between.
  auto bytes = platform::read_file(source, &cause, kMaxSkinBytes);
  if (!bytes) return fail("No se pudo leer el archivo PNG: " + cause);

  std::string chosen(name);
  // The file name stands in only for a blank name: "mi skin.png" gives "mi skin". A stem that is
  // not UTF-8 is replaced, because listed_entry rejects a record holding such text.
  if (trim_unicode(name).empty()) {
    const std::string stem = source.stem().string();
    chosen = is_valid_utf8(stem) ? stem : std::string(kDefaultSkinName);
  }
  return save_skin_to_gallery(app, std::move(*bytes), chosen, model);
}

// Any model other than "slim" takes the "wide" folder, so callers check the model first. "Alex"
// with "classic" ends in "wide/alex.png".
std::string default_skin_url(std::string_view canonical_name, std::string_view model) {
  const std::string_view folder = model == "slim" ? "slim" : "wide";
  return std::string(kDefaultSkinMirrorRoot) + "1.21.4/assets/minecraft/textures/entity/player/" +
         std::string(folder) + "/" + ascii_lowercase(canonical_name) + ".png";
}

Result<SavedSkin> download_default_skin(const framework::AppHandle& app, std::string_view name,
                                        std::string_view model) {
  const std::string_view wanted = trim_unicode(name);
  std::string_view canonical;
  // The URL and the saved name use the table's spelling, not the caller's text: " sTEVE " becomes
  // "Steve".
  for (std::string_view candidate : kDefaultSkins) {
    if (equal_ignoring_ascii_case(candidate, wanted)) {
      canonical = candidate;
      break;
    }
  }
  if (canonical.empty()) return fail("Skin predeterminada desconocida.");
  QUARN_TRY(const std::string checked_model, validate_skin_model(model));
  QUARN_TRY(const auto client, security::build_http_client(kDownloadTimeoutSeconds, app.network_overrides()));
  // The cap equals the gallery's own limit, and the received bytes still go through the PNG checks
  // when saved.
  QUARN_TRY(std::string png, security::fetch_bytes_capped(*client, default_skin_url(canonical, checked_model),
                                                          SKIN_HOSTS, kMaxSkinBytes));
  return save_skin_to_gallery(app, std::move(png), canonical, checked_model);
}

Result<void> delete_saved_skin(const framework::AppHandle& app, std::string_view skin_id) {
  // The id becomes part of a path, so anything but a canonical UUID must stop here, before a file
  // is removed.
  QUARN_TRY(const std::string id, validate_skin_id(skin_id));
  QUARN_TRY(const fs::path dir, skins_dir(app));
  // Either file may be gone already; any other failure is passed over as well, with a trace.
  for (const char* extension : {".png", ".json"}) {
    std::error_code ec;
    const fs::path file = dir / (id + extension);
    // A failure on the texture does not stop the record's removal. If only the record stays, the
    // entry is still listed with its picture, which the record carries itself.
    fs::remove(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
      log_ignored_error("no se pudo eliminar " + file.string(), ec.message());
  }
  return {};
}

}  // namespace quarn::skins
