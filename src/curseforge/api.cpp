/*
 * Builds the requests to CurseForge's API and CDN and turns the answers into records, file bytes
 * or one failure text. API reads go through fetch_cf_api_body, which sends the key as a header;
 * the project and file-list readers decode what it returns. CDN downloads start from cf_cdn_fetch,
 * which takes no key, and two functions add an expected SHA-1 to it: one runs the fetch into
 * memory, the other hands it back for the caller to run. No state is kept between calls.
 */
#include "curseforge/api.h"

#include <utility>

#include "curseforge/hosts.h"
#include "instances/instance.h"
#include "security/fetch.h"

namespace quarn::curseforge {

namespace {

// A 403 has its own text because the user can act on it by correcting the key in Ajustes; other
// statuses only show their number.
constexpr security::FetchTexts kCfApiTexts{
    .send = "Error conectando con CurseForge: {cause}",
    .status = "CurseForge devolvió HTTP {cause}.",
    .forbidden = "CurseForge rechazó la API Key (HTTP 403). Verifica tu clave en Ajustes.",
    .declared_too_large = "Respuesta de CurseForge demasiado grande.",
    .too_large = "Respuesta de CurseForge demasiado grande.",
    .other = "Error leyendo respuesta de CurseForge: {cause}",
};

// The 256 MB in these texts is written out by hand and stands for kCdnMaxBytes (268'435'456 = 256
// × 1024 × 1024), so a change to that constant must be made here too.
constexpr security::FetchTexts kCfCdnTexts{
    .send = "Error descargando desde CurseForge CDN: {cause}",
    .status = "CurseForge CDN devolvió HTTP {cause} al descargar archivo.",
    .declared_too_large = "El archivo de CurseForge supera los 256 MB.",
    .too_large = "El archivo de CurseForge excedió el límite de 256 MB.",
    .bad_digest = "Hash {algorithm} esperado inválido.",
    .digest = "Verificación de integridad {algorithm} fallida.",
    .folder = "Error creando carpeta: {cause}",
    .open = "Error guardando {label}: {cause}",
    .write = "Error guardando {label}: {cause}",
    .close = "Error guardando {label}: {cause}",
    .commit = "Error confirmando {label}: {cause}",
    .redirect_without_target = "Redirección sin destino en CurseForge CDN.",
    .too_many_redirects = "Demasiadas redirecciones descargando desde CurseForge CDN.",
    .other = "Error leyendo bytes de CurseForge CDN: {cause}",
};

}  // namespace

Result<std::string> fetch_cf_api_body(const security::HttpClient& client, std::string_view api_key,
                                      std::string_view url) {
  return security::fetch_to_memory(client, security::Fetch{.url = std::string(url),
                                                           .allowed_hosts = CURSEFORGE_API_HOSTS,
                                                           .max_bytes = kApiMaxBytes,
                                                           .headers = {{"x-api-key", std::string(api_key)},
                                                                       {"Accept", "application/json"}},
                                                           .texts = &kCfApiTexts});
}

Result<CfMod> fetch_cf_project(const security::HttpClient& client, std::string_view api_key,
                               std::string_view url) {
  // The project arrives wrapped in a response object. It is not const, so that its data member can
  // be moved out instead of copied.
  QUARN_TRY(CfResponse<CfMod> response, fetch_cf_record<CfResponse<CfMod>>(client, api_key, url));
  return std::move(response.data);
}

Result<std::vector<CfFile>> fetch_cf_file_list(const security::HttpClient& client, std::string_view api_key,
                                               std::string_view url) {
  QUARN_TRY(const std::string body, fetch_cf_api_body(client, api_key, url));
  auto files = parse_cf_file_list_response(body);
  // Uses the same prefix as fetch_cf_record, so a body that does not decode reads alike for the
  // user whichever reader met it.
  if (!files) return fail("JSON de CurseForge inválido: " + files.error());
  return std::move(files).value();
}

security::Fetch cf_cdn_fetch(std::string_view url, std::string_view label) {
  // The address and label are copied into strings because the fetch may outlive the views passed
  // in. The texts are held by pointer, which stays valid because kCfCdnTexts lives for the whole
  // program.
  return security::Fetch{.url = std::string(url),
                         .allowed_hosts = CURSEFORGE_CDN_HOSTS,
                         .max_bytes = kCdnMaxBytes,
                         .max_requests = kCdnMaxRequests,
                         .time_bound = security::TimeBound::Stall,
                         .label = std::string(label),
                         .texts = &kCfCdnTexts};
}

Result<std::string> download_cf_cdn_file(const security::HttpClient& client, std::string_view url,
                                         std::string_view expected_sha1) {
  // With no file name at hand, the address also serves as the label that failure texts show.
  security::Fetch fetch = cf_cdn_fetch(url, url);
  fetch.digest = security::ExpectedDigest{security::Hasher::Algorithm::Sha1, std::string(expected_sha1)};
  return security::fetch_to_memory(client, fetch);
}

// Only describes the download; nothing is requested until the caller runs the fetch, for example
// by handing it to ContentStaging::stage_fetched to have it written to disk.
security::Fetch cf_cdn_file_fetch(const CfFile& file, std::string_view expected_sha1) {
  security::Fetch fetch = cf_cdn_fetch(file.download_url.value_or(""), file.file_name);
  fetch.digest = security::ExpectedDigest{security::Hasher::Algorithm::Sha1, std::string(expected_sha1)};
  return fetch;
}

Result<std::string> required_cf_sha1(const CfFile& file) {
  // Entries of other algorithms are skipped wherever they stand: with algorithms 2, 1 the second
  // entry's value is returned. The value is passed on as listed, without a check of its form.
  for (const CfHash& hash : file.hashes)
    if (hash.algo == 1) return hash.value;
  return fail("El archivo «" + file.file_name +
              "» de CurseForge no trae hash SHA-1; no se instala un archivo que no se puede verificar.");
}

std::optional<std::uint32_t> cf_mod_loader_type(std::string_view loader) {
  // The name is first read as a Loader and then numbered by the other overload, so the numbers
  // stand in one table. For example \"fabric\" becomes Loader::Fabric and then 4.
  const std::optional<instances::Loader> known = instances::loader_from_name(loader);
  if (!known) return std::nullopt;
  return cf_mod_loader_type(*known);
}

std::optional<std::uint32_t> cf_mod_loader_type(instances::Loader loader) {
  using instances::Loader;
  // CurseForge's numbers for the loaders that run mods.
  constexpr std::pair<Loader, std::uint32_t> kTypes[] = {
      {Loader::Forge, 1}, {Loader::Fabric, 4}, {Loader::Quilt, 5}, {Loader::NeoForge, 6}};
  // A loader missing from the table falls through to no number. loader_of_type in browse.cpp holds
  // the reverse mapping, so a new pair belongs in both.
  for (const auto& [each, type] : kTypes)
    if (loader == each) return type;
  return std::nullopt;
}

}  // namespace quarn::curseforge
