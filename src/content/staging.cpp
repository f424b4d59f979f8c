#include "content/staging.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "base/file_error.h"
#include "base/log.h"
#include "platform/atomic_file.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"
#include "platform/uuid.h"
#include "security/safe_path.h"

namespace quarn::content {

namespace fs = std::filesystem;

namespace {

// Removes a file (or the staging folder, with all it holds) that the installation no longer
// needs; what cannot go is only reported, the installation's own outcome stands.
void remove_left_over(const fs::path& path, bool whole_folder = false) {
  std::error_code ec;
  if (whole_folder)
    fs::remove_all(path, ec);
  else
    fs::remove(path, ec);
  if (ec) log_ignored_error(path.string() + " no eliminado", ec.message());
}

// A temporary name beside `target`, made from its name: "." + name + "." + uuid + `suffix`, the
// name cut so that the whole still fits on the disk.
fs::path temporary_beside(const fs::path& target, std::string_view suffix) {
  const std::size_t adds = 2 + 36 + suffix.size();
  const std::string name = target.filename().string();
  return target.parent_path() /
         platform::temp_name("." + std::string(security::name_kept_in_temporary(name, adds)) + ".", suffix);
}

std::error_code last_error() {
  return {errno, std::generic_category()};
}

// Writes the whole buffer, or the first error.
std::error_code write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Copies `from` into a new file `to`, flushed to disk before it is closed.
std::error_code copy_flushed(const fs::path& from, const fs::path& to) {
  const platform::UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return last_error();
  platform::UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!out) return last_error();
  std::error_code ec;
  std::vector<char> buffer(1 << 16);
  while (!ec) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ec = last_error();
    } else if (n == 0) {
      break;
    } else {
      ec = write_all(out.get(), buffer.data(), static_cast<std::size_t>(n));
    }
  }
  if (!ec) ec = platform::flush_file_data(out.get());
  if (const int e = out.close(); e != 0 && !ec) ec = std::error_code(e, std::generic_category());
  return ec;
}

// Whether two files hold the same bytes, read side by side in pieces. A read fault names the
// file it happened in.
struct CompareFault {
  bool in_existing;
  std::string cause;
};

Result<bool> same_bytes(const fs::path& existing, const fs::path& staged, CompareFault& fault) {
  std::ifstream a(existing, std::ios::binary);
  if (!a) {
    fault = {true, file_error_text(errno)};
    return fail("");
  }
  std::ifstream b(staged, std::ios::binary);
  if (!b) {
    fault = {false, file_error_text(errno)};
    return fail("");
  }
  std::error_code ec;
  const auto size_a = fs::file_size(existing, ec);
  if (ec) {
    fault = {true, file_error_text(ec)};
    return fail("");
  }
  const auto size_b = fs::file_size(staged, ec);
  if (ec) {
    fault = {false, file_error_text(ec)};
    return fail("");
  }
  if (size_a != size_b) return false;
  std::vector<char> piece_a(1 << 16), piece_b(1 << 16);
  for (std::uintmax_t left = size_a; left > 0;) {
    const auto n = static_cast<std::streamsize>(std::min<std::uintmax_t>(left, piece_a.size()));
    if (!a.read(piece_a.data(), n)) {
      fault = {true, "lectura incompleta"};
      return fail("");
    }
    if (!b.read(piece_b.data(), n)) {
      fault = {false, "lectura incompleta"};
      return fail("");
    }
    if (!std::equal(piece_a.begin(), piece_a.begin() + n, piece_b.begin())) return false;
    left -= static_cast<std::uintmax_t>(n);
  }
  return true;
}

// Takes back what a finish moved in, unless it completed: the new files are deleted and the files
// they replaced, kept aside under a temporary name, are renamed back. Once it completed, the
// files kept aside are deleted.
class MovedFiles {
 public:
  ~MovedFiles() {
    if (done_) {
      for (const auto& [kept, target] : kept_) remove_left_over(kept);
      return;
    }
    for (const auto& target : targets_) remove_left_over(target);
    for (const auto& [kept, target] : kept_) {
      std::error_code ec;
      fs::rename(kept, target, ec);
      if (ec) log_ignored_error(kept.string() + " no restaurado", ec.message());
    }
  }
  void add(fs::path target) { targets_.push_back(std::move(target)); }
  // Renames `target` aside before a new file takes its place.
  std::error_code keep_aside(const fs::path& target) {
    fs::path kept = temporary_beside(target, ".old");
    std::error_code ec;
    fs::rename(target, kept, ec);
    if (!ec) kept_.emplace_back(std::move(kept), target);
    return ec;
  }
  std::uint64_t complete() {
    done_ = true;
    return targets_.size();
  }

 private:
  std::vector<fs::path> targets_;
  std::vector<std::pair<fs::path, fs::path>> kept_;  // kept aside → its place
  bool done_ = false;
};

// A staging folder is claimed by an exclusive lock on the folder itself for as long as its
// installation runs; the lock ends with the process, however it ends.
platform::LockResult claim_folder(const fs::path& folder) {
  return platform::FileLock::take(folder, platform::FileLock::Target::Folder, platform::FileLock::Wait::No);
}

}  // namespace

void remove_abandoned_staging(const fs::path& downloads, std::chrono::seconds min_age) {
  std::error_code ec;
  fs::directory_iterator it(downloads, ec);
  if (ec) return;  // no downloads folder yet: nothing was left
  const auto now = fs::file_time_type::clock::now();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::path folder = it->path();
    const std::string name = folder.filename().string();
    std::error_code type_ec;
    if (platform::canonical_uuid(name) != name || !it->is_directory(type_ec) || it->is_symlink(type_ec))
      continue;
    // A folder made a moment ago may not be claimed yet.
    std::error_code time_ec;
    const auto changed = fs::last_write_time(folder, time_ec);
    if (time_ec || now - changed < min_age) continue;
    const platform::LockResult lock = claim_folder(folder);
    if (!lock) continue;  // an installation is using it
    remove_left_over(folder, true);
  }
}

Result<ContentStaging> ContentStaging::create(const fs::path& data_dir, StagingLimits limits) {
  const fs::path downloads = data_dir / "downloads";
  remove_abandoned_staging(downloads);
  fs::path folder = downloads / platform::new_uuid_v4();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("No se pudo crear carpeta temporal: " + file_error_text(ec));
  platform::LockResult lock = claim_folder(folder);
  if (!lock) {
    remove_left_over(folder, true);
    return fail("No se pudo crear carpeta temporal: " + file_error_text(lock.error()));
  }
  return ContentStaging(std::move(folder), std::move(*lock), limits);
}

ContentStaging::ContentStaging(ContentStaging&& other) noexcept
    : folder_(std::move(other.folder_)),
      lock_(std::move(other.lock_)),
      limits_(other.limits_),
      staged_bytes_(other.staged_bytes_),
      files_(std::move(other.files_)),
      barrier_(std::move(other.barrier_)) {
  other.folder_.clear();
}

ContentStaging::~ContentStaging() {
  // The folder goes while its lock is still held; the lock goes with the object after.
  if (!folder_.empty()) remove_left_over(folder_, true);
}

Result<void> ContentStaging::stage_fetched(std::string_view relative_path, const security::HttpClient& client,
                                           const security::Fetch& fetch) {
  // The network's faults keep the caller's words; the staging folder's disk has its own.
  constexpr std::string_view kDiskFault = "Error guardando archivo en staging: {cause}";
  security::FetchTexts texts = fetch.texts ? *fetch.texts : security::FetchTexts{};
  texts.open = texts.write = texts.close = texts.commit = kDiskFault;
  security::Fetch into_staging = fetch;
  into_staging.texts = &texts;
  return stage(relative_path,
               [&](const fs::path& file) { return security::fetch_to_file(client, into_staging, file); });
}

Result<void> ContentStaging::stage(std::string_view relative_path, const FillFile& fill) {
  QUARN_CHECK(security::safe_relative_path(relative_path));
  if (!security::names_fit_disk(relative_path))
    return fail("El archivo «" + std::string(relative_path) +
                "» tiene un nombre demasiado largo para el disco.");
  const std::string key(relative_path);
  fs::path file = folder_ / (std::to_string(files_.size()) + "-" + platform::new_uuid_v4() + ".bin");
  if (auto filled = fill(file); !filled) {
    remove_left_over(file);
    return filled;
  }

  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) {
    remove_left_over(file);
    return fail("Error guardando archivo en staging: " + file_error_text(ec));
  }
  if (auto it = files_.find(key); it != files_.end()) {
    CompareFault fault{};
    const auto same = same_bytes(it->second, file, fault);
    remove_left_over(file);
    if (same && *same) return {};
    return fail("Conflicto de destino en " + key);
  }
  if (size > UINT64_MAX - staged_bytes_) {
    remove_left_over(file);
    return fail("Desbordamiento de tamaño de instalación.");
  }
  staged_bytes_ += size;
  if (staged_bytes_ > limits_.max_bytes || files_.size() >= limits_.max_files) {
    remove_left_over(file);
    return fail("El paquete supera el límite de instalación (1 GB / 5000 archivos).");
  }
  files_.emplace(key, std::move(file));
  return {};
}

std::error_code move_into_place(const fs::path& from, const fs::path& to, const RenameFile& rename) {
  std::error_code ec;
  if (rename)
    ec = rename(from, to);
  else
    fs::rename(from, to, ec);
  if (ec != std::errc::cross_device_link) return ec;

  const fs::path temp = temporary_beside(to, ".tmp");
  ec = copy_flushed(from, temp);
  if (!ec) fs::rename(temp, to, ec);
  if (ec) remove_left_over(temp);
  return ec;
}

Result<std::uint64_t> finish_staged_content(const ContentStaging& staging, const fs::path& instance_dir,
                                            const RenameFile& rename, ExistingTarget existing) {
  struct Move {
    fs::path staged, target;
    bool replaces = false;
  };
  // First phase: nothing moves until every target is known to be absent, equal or replaceable.
  std::vector<Move> moves;
  for (const auto& [relative, staged] : staging.files()) {
    fs::path target = instance_dir / relative;
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (ec || !fs::exists(status)) {
      moves.push_back({staged, std::move(target)});
      continue;
    }
    if (!fs::is_regular_file(status)) return fail("Conflicto de destino en " + relative);
    CompareFault fault{};
    auto same = same_bytes(target, staged, fault);
    if (!same) {
      return fail(fault.in_existing ? "Error leyendo archivo existente: " + fault.cause
                                    : "Error leyendo archivo preparado: " + fault.cause);
    }
    if (*same) continue;
    if (existing == ExistingTarget::Refuse)
      return fail("Ya existe un archivo distinto en " + relative +
                  ". Usa una instancia nueva o limpia ese archivo.");
    moves.push_back({staged, std::move(target), true});
  }

  // Second phase: the moves, taken back as a whole if one of them fails.
  MovedFiles moved;
  for (const auto& [staged, target, replaces] : moves) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail("Error creando carpeta destino: " + file_error_text(ec));
    if (replaces) {
      ec = moved.keep_aside(target);
      if (ec) return fail("Error moviendo archivo instalado: " + file_error_text(ec));
    }
    ec = move_into_place(staged, target, rename);
    if (ec) return fail("Error moviendo archivo instalado: " + file_error_text(ec));
    moved.add(target);
  }
  // The files' bytes and names are on the disk before anything says they are installed: the
  // staging folder's disk, watched since the first download, then the instance's (the same one,
  // or the one the copies went to, each copy flushed already).
  const platform::DiskBarrier instance_disk(instance_dir);
  for (const platform::DiskBarrier* disk : {&staging.barrier(), &instance_disk})
    if (const std::error_code ec = disk->flush())
      return fail("No se pudieron guardar en el disco los archivos instalados: " + file_error_text(ec));
  return moved.complete();
}

}  // namespace quarn::content
