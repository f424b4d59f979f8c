/*
 * Copies the native libraries out of a list of jars into one flat folder, using libarchive.
 * extract_natives goes through the jars in order, and extract_jar reads each one twice over the
 * same descriptor: once to count entries, then again to write the wanted files. Nothing of a jar
 * is written until its count is within the limit. The byte limit is enforced during writing, so an
 * error can leave files already extracted in the folder. The locale switch held by Utf8Names
 * covers the whole loop and ends on return.
 */
#include "install/natives.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/file_error.h"
#include "platform/regular_file.h"
#include "platform/unique_fd.h"
#include "security/safe_path.h"

namespace quarn::install {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 16384;

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

std::string archive_error(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "error desconocido del archivo";
}

// A fresh reader over the jar from its first byte; the central directory is used, so jars
// with data descriptors read correctly.
Result<ArchivePtr> open_zip(int fd) {
  // Both passes share one descriptor, so without the rewind the second would start where the first
  // stopped.
  if (::lseek(fd, 0, SEEK_SET) < 0) return fail("Archivo nativo corrupto: " + file_error_text(errno));
  ArchivePtr a(archive_read_new());
  if (!a) return fail("Archivo nativo corrupto: sin memoria");
  archive_read_support_format_zip_seekable(a.get());
  if (archive_read_open_fd(a.get(), fd, kChunk) != ARCHIVE_OK)
    return fail("Archivo nativo corrupto: " + archive_error(a.get()));
  return a;
}

// The answer is exact up to `limit`; beyond it the count stops at limit + 1, so with a limit of
// 2000 the answer 2001 stands for anything larger.
Result<std::size_t> count_entries(int fd, std::size_t limit) {
  QUARN_TRY(ArchivePtr a, open_zip(fd));
  std::size_t count = 0;
  archive_entry* entry = nullptr;
  for (;;) {
    int rc = archive_read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // Codes below ARCHIVE_WARN are failures; a mere warning still yields a usable entry, which is
    // counted.
    if (rc < ARCHIVE_WARN) return fail("Archivo nativo corrupto: " + archive_error(a.get()));
    if (++count > limit) break;  // no need to walk a huge directory to the end
  }
  return count;
}

// Entry names are UTF-8 (or flagged as such); libarchive hands them over only when they fit the
// thread's character set, so the extraction thread reads them under a UTF-8 one. Without that
// a process in the plain C locale would never see a native whose name is not ASCII.
class Utf8Names {
 public:
  Utf8Names() {
    // Only the character set changes; messages and the rest stay as the thread had them.
    locale_t base = ::duplocale(::uselocale(locale_t{}));
    if (!base) return;
    utf8_ = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", base);
    // newlocale takes over `base` only when it succeeds, so a failure leaves it to be freed here;
    // the thread then keeps its locale.
    if (!utf8_) {
      ::freelocale(base);
      return;
    }
    previous_ = ::uselocale(utf8_);
  }
  ~Utf8Names() {
    // An empty utf8_ means that nothing was switched. Otherwise the old locale is put back first,
    // since a locale still in use by the thread must not be freed.
    if (!utf8_) return;
    ::uselocale(previous_);
    ::freelocale(utf8_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t utf8_{};
  locale_t previous_{};
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

Result<void> extract_jar(const fs::path& natives_dir, const NativesJar& jar, const NativesLimits& limits) {
  std::error_code ec;
  const platform::UniqueFd fd = platform::open_regular_file(jar.jar, ec);
  if (!fd) return fail("No se pudo abrir nativo: " + platform::read_failure_text(ec));

  QUARN_TRY(std::size_t entries, count_entries(fd.get(), limits.max_entries));
  if (entries > limits.max_entries)
    return fail("El paquete de nativos supera el límite de archivos permitidos.");

  QUARN_TRY(ArchivePtr a, open_zip(fd.get()));
  std::uint64_t written = 0;
  std::vector<char> buffer(kChunk);
  archive_entry* entry = nullptr;
  for (;;) {
    int rc = archive_read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return fail("Error leyendo entrada de nativos: " + archive_error(a.get()));
    const char* raw = archive_entry_pathname_utf8(entry);
    // Falls back to the entry's plain name when no UTF-8 form is available.
    if (!raw) raw = archive_entry_pathname(entry);
    if (!raw) return fail("Error leyendo entrada de nativos: " + archive_error(a.get()));
    std::string name = raw;
    if (!is_native_entry(name, jar.exclude)) continue;

    // The whole name is checked although only its last part is used: "win/x64/a.dll" is written as
    // "a.dll", and a later entry with the same last part replaces it.
    QUARN_CHECK(security::safe_relative_path(name));
    auto slash = name.find_last_of('/');
    std::string file_name = slash == std::string::npos ? name : name.substr(slash + 1);
    if (file_name.empty()) return fail("Nombre de archivo nativo inválido.");

    std::unique_ptr<std::FILE, FileCloser> out(std::fopen((natives_dir / file_name).c_str(), "wb"));
    if (!out) return fail("No se pudo escribir nativo: " + file_error_text(errno));
    for (;;) {
      la_ssize_t n = archive_read_data(a.get(), buffer.data(), buffer.size());
      if (n < 0) return fail("Error extrayendo nativo: " + archive_error(a.get()));
      if (n == 0) break;
      // Adds up over all kept entries of the jar and is tested before the write, so a chunk that
      // passes the limit never reaches the file.
      written += static_cast<std::uint64_t>(n);
      if (written > limits.max_bytes_per_jar)
        return fail("Límite de extracción de nativos superado (protección zip-bomb).");
      if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out.get()) !=
          static_cast<std::size_t>(n))
        return fail("Error guardando nativo extraído: " + file_error_text(errno));
    }
    // Buffered bytes may fail only when flushed, so the close is checked; release() keeps
    // FileCloser from closing the file again.
    if (std::fclose(out.release()) != 0)
      return fail("Error guardando nativo extraído: " + file_error_text(errno));
  }
  return {};
}

}  // namespace

bool is_native_entry(std::string_view name, const std::vector<std::string>& exclude) {
  if (ends_with(name, "/") || ends_with(name, "\\")) return false;
  if (name.starts_with("META-INF/")) return false;
  for (const auto& prefix : exclude)
    if (name.starts_with(prefix)) return false;
  return ends_with(name, ".dll") || ends_with(name, ".so") || ends_with(name, ".dylib");
}

Result<void> extract_natives(const fs::path& natives_dir, const std::vector<NativesJar>& jars,
                             const NativesLimits& limits) {
  Utf8Names utf8_names;
  for (const auto& jar : jars) {
    struct stat st {};
    if (::stat(jar.jar.c_str(), &st) != 0) continue;  // a jar that is not there has nothing to give
    std::error_code ec;
    // Made inside the loop, so no folder is created when every jar is missing.
    fs::create_directories(natives_dir, ec);
    if (ec) return fail("No se pudo crear directorio de nativos: " + file_error_text(ec));
    QUARN_CHECK(extract_jar(natives_dir, jar, limits));
  }
  return {};
}

}  // namespace quarn::install
