#include "content/modpack_download.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/hex.h"
#include "security/body_sink.h"

namespace quarn::content {

namespace {

std::string fault_text(const security::BodyFault& f, const std::string& label, std::string_view algorithm) {
  using Kind = security::BodyFault::Kind;
  switch (f.kind) {
    case Kind::Status:
      return "El servidor remoto devolvió HTTP " + f.cause;
    case Kind::DeclaredTooLarge:
      return "La respuesta supera el tamaño máximo permitido.";
    case Kind::TooLarge:
      return "La respuesta excedió el límite máximo de bytes.";
    case Kind::Send:
      return "Error de red: " + f.cause;
    case Kind::Read:
      return "Error leyendo respuesta: " + f.cause;
    case Kind::Digest:
      return algorithm == "sha1" ? "Verificación de integridad SHA-1 fallida."
                                 : "Verificación de integridad SHA-512 fallida.";
    case Kind::Open:
    case Kind::Write:
    case Kind::Close:
      return "Error guardando " + label + ": " + f.cause;
    case Kind::Commit:
      return "Error confirmando " + label + ": " + f.cause;
  }
  return "Error de red: " + f.cause;
}

}  // namespace

Result<void> download_pack_file(const security::HttpClient& client, const PackFileDownload& file,
                                security::HostList hosts, std::uint64_t max_bytes) {
  QUARN_TRY(const security::RemoteUrl url, security::validate_remote_url(file.url, hosts));
  const bool sha1 = file.algorithm == "sha1";
  if (!sha1 && file.algorithm != "sha512") return fail("Algoritmo de hash no soportado.");
  if (!is_hex_digest(file.digest, sha1 ? 40 : 128))
    return fail(sha1 ? "Hash SHA-1 esperado inválido." : "Hash SHA-512 esperado inválido.");

  std::error_code ec;
  if (file.target.has_parent_path()) {
    std::filesystem::create_directories(file.target.parent_path(), ec);
    if (ec) return fail("Error creando carpeta: " + ec.message());
  }
  security::HttpRequest request;
  request.url = url.without_fragment();
  security::SuccessStatus success;
  security::LengthLimit cap(max_bytes);
  security::DigestCheck digest(sha1 ? security::Hasher::Algorithm::Sha1 : security::Hasher::Algorithm::Sha512,
                               file.digest);
  security::TempFileBody body(file.target);
  security::BodyOutcome got = security::receive_body(client, request, body, {&success, &cap, &digest});
  if (got.ok()) got.fault = body.commit();
  if (!got.ok()) return fail(fault_text(*got.fault, file.label, file.algorithm));
  return {};
}

Result<void> run_parallel(std::size_t count, std::size_t slots,
                          const std::function<Result<void>(std::size_t)>& job,
                          std::string_view thrown_prefix) {
  std::vector<std::optional<std::string>> failures(count);
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        if (auto done = job(i); !done) failures[i] = done.error();
      } catch (const std::exception& e) {
        failures[i] = std::string(thrown_prefix) + e.what();
      } catch (...) {
        failures[i] = std::string(thrown_prefix) + "excepción desconocida";
      }
    }
  };
  std::vector<std::thread> threads;
  const std::size_t n = std::min(slots, count);
  threads.reserve(n);
  try {
    for (std::size_t t = 0; t < n; ++t) threads.emplace_back(worker);
  } catch (const std::system_error& e) {
    // No further thread: the ones running take every job.
    next = count;
    for (auto& t : threads) t.join();
    return fail("Error de concurrencia: " + std::string(e.what()));
  }
  for (auto& t : threads) t.join();
  for (const auto& f : failures)
    if (f) return fail(*f);
  return {};
}

std::uint8_t pack_download_percent(std::uint64_t done, std::uint64_t total, float span, unsigned start) {
  const float q = static_cast<float>(done) / static_cast<float>(std::max<std::uint64_t>(total, 1)) * span;
  const float n = std::clamp(std::round(q), 0.0f, 255.0f);
  return static_cast<std::uint8_t>(std::min(45u, static_cast<unsigned>(n) + start));
}

}  // namespace quarn::content
