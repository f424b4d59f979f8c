/*
 * Unpacks a runtime package through libarchive, one entry at a time. extract_java_archive opens
 * the file, sets up a reader for the one expected format and passes it to an Extraction, which
 * loops over the headers and for each entry makes a folder, writes a file or passes it over. The
 * reader is a stream: an entry's data can be read only between its own header and the next, so
 * each file is finished before the loop moves on. Passing an entry over counts as success, while a
 * failure ends the whole extraction.
 */
#include "java/runtime_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_error.h"
#include "base/utf8.h"
#include "platform/durable.h"
#include "platform/regular_file.h"
#include "platform/unique_fd.h"

namespace quarn::java {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPiece = 32 * 1024;

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

// libarchive may have no message set and then returns null, which must not reach the string being
// built.
std::string archive_text(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "error desconocido del archivo";
}

// The messages of one package format.
struct FormatTexts {
  const char* open;         // the file cannot be opened
  const char* read_format;  // the archive cannot be read as this format
  const char* next_entry;   // the next entry cannot be read
  const char* create_file;  // an output file cannot be created
  const char* read_data;    // an entry's data cannot be read
  const char* write_data;   // an output file cannot be written
};

// The initializers are positional and all of one type, so they must keep the order of the
// FormatTexts fields; a swapped pair would still compile.
constexpr FormatTexts kZipTexts{
    "No se pudo abrir el archivo ZIP de Java: ", "Archivo ZIP de Java inválido: ",
    "Error leyendo entrada del ZIP de Java: ",   "No se pudo escribir archivo de Java: ",
    "Error extrayendo archivo de Java: ",        "Error extrayendo archivo de Java: ",
};
constexpr FormatTexts kTarTexts{
    "No se pudo abrir el archivo tar.gz de Java: ",
    "Entrada tar.gz inválida: ",
    "Entrada tar.gz inválida: ",
    "No se pudo crear archivo de Java: ",
    "Error leyendo archivo tar.gz: ",
    "Error escribiendo archivo de Java: ",
};

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

// The plain components of a name that passed is_safe_archive_path.
fs::path relative_output(std::string_view name) {
  // Splits at the same separators as is_safe_archive_path, so the components joined here are the
  // ones checked there. Empty and "." parts are dropped: "jdk//./bin\java" becomes jdk/bin/java.
  fs::path out;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") out /= std::string(part);
    start = end + 1;
  }
  return out;
}

// Serves one archive and one run. It borrows the reader, target, texts and limits, which must
// outlive it; the counters cover the whole archive, not a single entry.
class Extraction {
 public:
  Extraction(archive* a, const fs::path& target, const FormatTexts& texts, const ExtractLimits& limits)
      : a_(a), target_(target), texts_(texts), limits_(limits), buffer_(kPiece) {}

  Result<void> run(bool is_zip) {
    archive_entry* entry = nullptr;
    while (true) {
      const int rc = archive_read_next_header(a_, &entry);
      if (rc == ARCHIVE_EOF) return {};
      // Warnings still deliver a usable entry and go on; only results worse than ARCHIVE_WARN stop
      // the loop.
      if (rc < ARCHIVE_WARN) return fail(texts_.next_entry + archive_text(a_));
      // Counted before the entry is looked at, so links and refused names use up the limit too.
      // With 50'000 allowed, entry 50'001 fails.
      if (++entries_ > limits_.max_entries)
        return fail("El paquete de Java tiene demasiadas entradas (más de " +
                    std::to_string(limits_.max_entries) + ").");
      QUARN_CHECK(unpack(entry, is_zip));
    }
  }

 private:
  Result<void> unpack(archive_entry* entry, bool is_zip) {
    // When no UTF-8 form can be made, the stored bytes are tried and must pass the validity check
    // below. An unusable name is skipped in a zip but fails a tar.
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* raw = utf8 ? utf8 : archive_entry_pathname(entry);
    if (!raw) {
      if (is_zip) return {};  // a name that cannot be read names no place in the folder
      return fail("Ruta tar.gz inválida: " + archive_text(a_));
    }
    const std::string name(raw);
    if (!is_valid_utf8(name)) {
      if (is_zip) return {};
      return fail("Ruta tar.gz inválida: " + utf8_lossy(name));
    }
    // The data of an entry passed over needs no draining: the next header read skips it.
    if (!is_safe_archive_path(name)) return {};
    const fs::path out = target_ / relative_output(name);

    const mode_t type = archive_entry_filetype(entry);
    // A zip entry may mark a folder only by a trailing separator, so the name counts as well as
    // the type.
    const bool folder = type == AE_IFDIR || (is_zip && !name.empty() && is_separator(name.back()));
    if (folder) {
      std::error_code ec;
      fs::create_directories(out, ec);
      if (ec) return fail("No se pudo crear directorio de Java: " + file_error_text(ec));
      return {};
    }
    // Links (symbolic or hard), devices and pipes are never made.
    if (type != AE_IFREG || archive_entry_hardlink(entry)) return {};
    // The mask drops the set-user-ID, set-group-ID and sticky bits: 04755 becomes 0755.
    return write_file(out, static_cast<mode_t>(archive_entry_perm(entry) & 0777));
  }

  Result<void> write_file(const fs::path& out, mode_t mode) {
    std::error_code ec;
    // An archive may list a file without an entry for its folder, or before it.
    fs::create_directories(out.parent_path(), ec);
    if (ec) return fail("No se pudo crear carpeta padre de Java: " + file_error_text(ec));
    // O_NOFOLLOW refuses a symbolic link as the last component only. The file stays private to its
    // owner until its content is complete; the final mode is set through fchmod, which the umask
    // doesn't alter.
    platform::UniqueFd file(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return fail(texts_.create_file + file_error_text(errno));
    while (true) {
      const la_ssize_t n = archive_read_data(a_, buffer_.data(), buffer_.size());
      if (n < 0) return fail(texts_.read_data + archive_text(a_));
      if (n == 0) break;
      // Adds the bytes really unpacked, not a size the header declares, and does so before
      // writing, so the piece that crosses the limit never reaches the disk.
      written_ += static_cast<std::uint64_t>(n);
      if (written_ > limits_.max_bytes)
        return fail("El paquete de Java descomprimido supera el tamaño permitido (" +
                    std::to_string(limits_.max_bytes / (1024 * 1024)) + " MiB).");
      QUARN_CHECK(write_all(file.get(), static_cast<std::size_t>(n)));
    }
    // The archive's own bits: bin/java and its companions must stay executable.
    if (::fchmod(file.get(), mode) != 0) return fail(texts_.write_data + file_error_text(errno));
    platform::start_writeback(file.get());  // the runtime's barrier then finds it on its way
    // Some file systems report a failed write only at close, so its result decides whether the
    // file counts as written.
    if (const int e = file.close(); e != 0) return fail(texts_.write_data + file_error_text(e));
    return {};
  }

  // A write may take less than asked: if 20000 of 32768 bytes go out, the next turn starts 20000
  // further on with 12768 left. An interrupted call is simply repeated.
  Result<void> write_all(int fd, std::size_t size) {
    const char* p = buffer_.data();
    while (size > 0) {
      const ssize_t w = ::write(fd, p, size);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return fail(texts_.write_data + file_error_text(errno));
      p += w;
      size -= static_cast<std::size_t>(w);
    }
    return {};
  }

  archive* a_;
  const fs::path& target_;
  const FormatTexts& texts_;
  const ExtractLimits& limits_;
  std::vector<char> buffer_;
  std::uint64_t entries_ = 0;
  std::uint64_t written_ = 0;
};

}  // namespace

bool is_safe_archive_path(std::string_view name) {
  if (!name.empty() && is_separator(name.front())) return false;  // root, UNC or device path
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
    return false;  // drive prefix, with or without a root
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    // Whole components are compared, so "a..b" and "..." pass while "jdk/..\x" is refused.
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

Result<void> extract_java_archive(const fs::path& archive_path, const fs::path& target, bool is_zip,
                                  const ExtractLimits& limits) {
  const FormatTexts& texts = is_zip ? kZipTexts : kTarTexts;
  std::error_code ec;
  const platform::UniqueFd file = platform::open_regular_file(archive_path, ec);
  if (!file) return fail(texts.open + platform::read_failure_text(ec));

  // Declared after the descriptor and so destroyed before it: the reader is freed while its file
  // is still open.
  ArchivePtr a(archive_read_new());
  if (!a) return fail(texts.open + file_error_text(ENOMEM));
  if (is_zip) {
    // This reader finds entries through the directory at the end of the zip, so it needs a
    // seekable file.
    archive_read_support_format_zip_seekable(a.get());
  } else {
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
  }
  // Opening already picks the decompression filter, which the gzip test below relies on.
  if (archive_read_open_fd(a.get(), file.get(), 128 * 1024) != ARCHIVE_OK)
    return fail(texts.read_format + archive_text(a.get()));
  // The tar reader takes an uncompressed stream too; a package named as gzip must be one.
  if (!is_zip && archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_GZIP)
    return fail(std::string(texts.next_entry) + "no es un flujo gzip");
  return Extraction(a.get(), target, texts, limits).run(is_zip);
}

}  // namespace quarn::java
