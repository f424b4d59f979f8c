#include "curseforge/api.h"

#include "base/ascii.h"
#include "curseforge/hosts.h"
#include "security/body_sink.h"
#include "security/remote.h"

namespace quarn::curseforge {

namespace {

using security::BodyCheck;
using security::BodyFault;

// Ends the transfer at a redirection's head, so that its Location can be looked at before
// anything else is requested.
class StopAtRedirect final : public BodyCheck {
 public:
  std::optional<BodyFault> on_head(const security::ResponseHead& head) override {
    if (head.status >= 300 && head.status <= 399) return BodyFault{BodyFault::Kind::Status, "redirect"};
    return std::nullopt;
  }
};

// A Location usable as the next address: present, and only tab or visible ASCII.
std::optional<std::string> redirect_target(const security::ResponseHead& head) {
  auto location = head.header("Location");
  if (!location) return std::nullopt;
  for (const char c : *location) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return std::nullopt;
  }
  return location;
}

}  // namespace

Result<std::string> fetch_cf_api_body(const security::HttpClient& client, std::string_view api_key,
                                      std::string_view url) {
  QUARN_TRY(const security::RemoteUrl checked, security::validate_remote_url(url, CURSEFORGE_API_HOSTS));
  security::HttpRequest request;
  request.url = checked.without_fragment();
  request.headers = {{"x-api-key", std::string(api_key)}, {"Accept", "application/json"}};
  request.max_body_bytes = kApiMaxBytes;

  security::MemoryBody body;
  security::SuccessStatus success;
  security::LengthLimit cap(kApiMaxBytes);
  const security::BodyOutcome got = security::receive_body(client, request, body, {&success, &cap});
  if (got.ok()) return body.take();
  const BodyFault& fault = *got.fault;
  switch (fault.kind) {
    case BodyFault::Kind::Send:
      return fail("Error conectando con CurseForge: " + fault.cause);
    case BodyFault::Kind::Status:
      if (got.head && got.head->status == 403)
        return fail("CurseForge rechazó la API Key (HTTP 403). Verifica tu clave en Ajustes.");
      return fail("CurseForge devolvió HTTP " + fault.cause + ".");
    case BodyFault::Kind::DeclaredTooLarge:
    case BodyFault::Kind::TooLarge:
      return fail("Respuesta de CurseForge demasiado grande.");
    default:
      return fail("Error leyendo respuesta de CurseForge: " + fault.cause);
  }
}

Result<CfMod> fetch_cf_project(const security::HttpClient& client, std::string_view api_key,
                               std::string_view url) {
  QUARN_TRY(CfResponse<CfMod> response, fetch_cf_record<CfResponse<CfMod>>(client, api_key, url));
  return std::move(response.data);
}

Result<std::vector<CfFile>> fetch_cf_file_list(const security::HttpClient& client, std::string_view api_key,
                                               std::string_view url) {
  QUARN_TRY(const std::string body, fetch_cf_api_body(client, api_key, url));
  auto files = parse_cf_file_list_response(body);
  if (!files) return fail("JSON de CurseForge inválido: " + files.error());
  return std::move(files).value();
}

Result<std::string> download_cf_cdn_file(const security::HttpClient& client, std::string_view url) {
  security::MemoryBody body;
  QUARN_CHECK(download_cf_cdn_into(client, url, body, nullptr, url));
  return body.take();
}

Result<void> download_cf_cdn_into(const security::HttpClient& client, std::string_view url,
                                  security::BodySink& sink, security::BodyCheck* extra,
                                  std::string_view label) {
  std::string current(url);
  for (int requests = 0;; ++requests) {
    if (requests == kCdnMaxRequests)
      return fail("Demasiadas redirecciones descargando desde CurseForge CDN.");
    QUARN_TRY(const security::RemoteUrl checked,
              security::validate_remote_url(current, CURSEFORGE_CDN_HOSTS));
    security::HttpRequest request;
    request.url = checked.without_fragment();
    request.max_body_bytes = kCdnMaxBytes;

    StopAtRedirect redirect;
    security::SuccessStatus success;
    security::LengthLimit cap(kCdnMaxBytes);
    const security::BodyOutcome got =
        extra ? security::receive_body(client, request, sink, {&redirect, &success, &cap, extra})
              : security::receive_body(client, request, sink, {&redirect, &success, &cap});
    if (got.ok()) return {};
    const BodyFault& fault = *got.fault;
    if (fault.kind == BodyFault::Kind::Status && got.head && got.head->status >= 300 &&
        got.head->status <= 399) {
      auto next = redirect_target(*got.head);
      if (!next) return fail("Redirección sin destino en CurseForge CDN.");
      current = std::move(*next);
      continue;
    }
    switch (fault.kind) {
      case BodyFault::Kind::Send:
        return fail("Error descargando desde CurseForge CDN: " + fault.cause);
      case BodyFault::Kind::Status:
        return fail("CurseForge CDN devolvió HTTP " + fault.cause + " al descargar archivo.");
      case BodyFault::Kind::DeclaredTooLarge:
        return fail("El archivo de CurseForge supera los 256 MB.");
      case BodyFault::Kind::TooLarge:
        return fail("El archivo de CurseForge excedió el límite de 256 MB.");
      case BodyFault::Kind::Digest:
        return fail("Verificación de integridad SHA-1 fallida.");
      case BodyFault::Kind::Open:
      case BodyFault::Kind::Write:
      case BodyFault::Kind::Close:
      case BodyFault::Kind::Commit:
        return fail("Error guardando " + std::string(label) + ": " + fault.cause);
      default:
        return fail("Error leyendo bytes de CurseForge CDN: " + fault.cause);
    }
  }
}

Result<std::string> required_cf_sha1(const CfFile& file) {
  for (const CfHash& hash : file.hashes)
    if (hash.algo == 1) return hash.value;
  return fail("El archivo «" + file.file_name +
              "» de CurseForge no trae hash SHA-1; no se instala un archivo que no se puede verificar.");
}

std::optional<std::uint32_t> cf_mod_loader_type(std::string_view loader) {
  const std::string lower = ascii_lowercase(loader);
  if (lower == "forge") return 1;
  if (lower == "fabric") return 4;
  if (lower == "quilt") return 5;
  if (lower == "neoforge") return 6;
  return std::nullopt;
}

}  // namespace quarn::curseforge
