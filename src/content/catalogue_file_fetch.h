#pragma once
// The fetch of a catalogue's file: the wording every catalogue file's download shares (a content
// file, a modpack or one of its files), and the verified fetch of one pack file as an index lists
// it. The modpack installation streams each to a temporary file beside its target while its
// digest is computed, and moves it over the target only once size and digest held.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "security/fetch.h"
#include "security/http_client.h"
#include "security/url.h"

namespace quarn::content {

// The wording of a catalogue file's download (a content file, a modpack or one of its files).
inline constexpr security::FetchTexts kCatalogueFileTexts{
    .send = "Error de red: {cause}",
    .read = "Error leyendo respuesta: {cause}",
    .status = "El servidor remoto devolvió HTTP {cause}",
    .declared_too_large = "La respuesta supera el tamaño máximo permitido.",
    .too_large = "La respuesta excedió el límite máximo de bytes.",
    .bad_digest = "Hash {algorithm} esperado inválido.",
    .digest = "Verificación de integridad {algorithm} fallida.",
    .folder = "Error creando carpeta: {cause}",
    .open = "Error guardando {label}: {cause}",
    .write = "Error guardando {label}: {cause}",
    .close = "Error guardando {label}: {cause}",
    .commit = "Error confirmando {label}: {cause}",
    .other = "Error de red: {cause}",
};

// The digest algorithm an index lists a pack file's digest in: one a pack file is verified by, or
// one it is not (refused only when the file's fetch is built, after its address).
enum class PackDigestAlgorithm { Sha512, Sha1, Unsupported };

// A pack file as an index lists it.
struct PackFileSource {
  std::string url;
  std::string digest;  // hexadecimal, either case
  PackDigestAlgorithm algorithm = PackDigestAlgorithm::Sha512;
  std::string label;  // names the file in messages
};

// The fetch of one pack file under `max_bytes` (a file body: bounded by the stall bound, not the
// client's total time-out), verified by its digest, worded by the catalogue
// file texts ("Error guardando <label>: ", "Error confirmando <label>: " …). An Unsupported
// algorithm is refused with "Algoritmo de hash no soportado." once the address passed its checks.
Result<security::Fetch> pack_file_fetch(const PackFileSource& file, security::HostList hosts,
                                        std::uint64_t max_bytes);

}  // namespace quarn::content
