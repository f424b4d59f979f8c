#include "instances/unfinished_pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/file_error.h"
#include "base/log.h"
#include "platform/atomic_file.h"
#include "platform/no_links.h"
#include "security/body_sink.h"
#include "security/safe_path.h"

namespace quarn::instances {

Result<UnfinishedPack> UnfinishedPack::begin(const InstanceFolder& folder) {
  const auto refused = [](const std::error_code& ec) {
    return fail("Error marcando el modpack como en instalación: " + file_error_text(ec));
  };
  if (!folder) return refused(folder.absence());
  platform::UniqueFd held(::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0));
  if (!held) return refused({errno, std::generic_category()});
  platform::LockResult lock =
      platform::FileLock::take(held.get(), kUnfinishedPackMarker, platform::FileLock::Target::CreatedFile,
                               platform::FileLock::Wait::No);
  if (!lock) return refused(lock.error());
  return UnfinishedPack(std::move(held), std::move(*lock));
}

Result<void> UnfinishedPack::finish() {
  if (::unlinkat(folder_.get(), std::string(kUnfinishedPackMarker).c_str(), 0) != 0 && errno != ENOENT)
    return fail("Error completando el modpack: " + file_error_text(errno));
  return {};
}

Result<void> record_pack_files(const InstanceFolder& folder, const std::vector<std::string>& paths) {
  const std::string text = nlohmann::json(paths).dump();
  if (auto failed = platform::write_file_atomic_at(folder.fd(), std::string(kPackFilesRecord), text,
                                                   platform::temp_name("quarn-modpack-files-", ".tmp")))
    return fail("Error guardando la lista de archivos del modpack: " + failed->cause);
  return {};
}

namespace {

constexpr std::string_view kReinstall = " Elimina la instancia e instala el modpack de nuevo.";
constexpr std::uintmax_t kMaxPackFilesRecordBytes = 64ull << 20;

// The paths of a pack's list in one block of text, each followed by '\0', so that a list of
// millions of tiny names costs about its own size rather than an object for each.
struct PackFiles {
  std::string names;
  std::vector<std::uint32_t> starts;  // where each path begins in `names`, in the list's order
  static_assert(kMaxPackFilesRecordBytes < UINT32_MAX, "the names of a list that was read fit its offsets");

  std::string_view at(std::uint32_t start) const { return names.c_str() + start; }
};

// Takes a pack's list while it is parsed: one array of safe relative paths and nothing else. The
// first thing of another kind (an array in it, an object, a number) ends the parse there, so a
// hostile list costs no more than its text however deep it nests.
class PackFilesReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit PackFilesReader(PackFiles& files) : files_(files) {}

  bool start_array(std::size_t) override { return !std::exchange(in_list_, true); }
  bool end_array() override { return true; }  // the list itself: no other array gets in
  bool string(string_t& path) override {
    if (!in_list_ || !security::safe_relative_path(path)) return false;
    files_.starts.push_back(static_cast<std::uint32_t>(files_.names.size()));
    files_.names.append(path).push_back('\0');
    return true;
  }

  bool null() override { return false; }
  bool boolean(bool) override { return false; }
  bool number_integer(number_integer_t) override { return false; }
  bool number_unsigned(number_unsigned_t) override { return false; }
  bool number_float(number_float_t, const string_t&) override { return false; }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return false; }
  bool key(string_t&) override { return false; }
  bool end_object() override { return false; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  PackFiles& files_;
  bool in_list_ = false;
};

// Whether every token of `text` is one a list of paths can hold: no string longer than the longest
// path with each of its bytes written as an escape, nothing else longer than a number. The parser
// holds a whole token before it hands it over, so a single one of 64 MiB would cost several times
// its size just to be refused; here it is refused at the byte past that length.
bool tokens_fit_a_list(std::string_view text) {
  constexpr std::size_t kLongestString = 2 + 6 * security::kMaxRelativePathBytes;  // "\u00ff" per byte
  constexpr std::size_t kLongestOther = 32;
  std::size_t run = 0;  // the bytes of the token being read
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string && c == '"') {
      in_string = false;
      run = 0;
    } else if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped byte belongs to the escape, whatever it is
        ++run;
      }
      if (++run > kLongestString) return false;
    } else if (c == '"') {
      in_string = true;
      run = 1;
    } else if (std::string_view("[]{},: \t\r\n").find(c) != std::string_view::npos) {
      run = 0;
    } else if (++run > kLongestOther) {
      return false;
    }
  }
  return true;
}

// The pack's list of files; none when the instance has none (no pack, or its game is installed).
Result<std::optional<PackFiles>> read_pack_files(int folder_fd) {
  const std::string name(kPackFilesRecord);
  struct stat st {};
  if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
    return std::optional<PackFiles>();
  const std::string unreadable = "No se pudo leer la lista de archivos del modpack de esta instancia (" +
                                 name + ")." + std::string(kReinstall);
  const auto text = platform::read_file_without_links_at(folder_fd, name, nullptr, kMaxPackFilesRecordBytes);
  if (!text) return fail(unreadable);
  // Room for the most a text of this size can list; only what is written to takes memory.
  PackFiles files;
  files.names.reserve(text->size());
  files.starts.reserve(text->size() / 4 + 1);
  PackFilesReader reader(files);
  if (!tokens_fit_a_list(*text) || !nlohmann::json::sax_parse(*text, &reader)) return fail(unreadable);
  return std::optional(std::move(files));
}

// Folders in the order of a walk down the tree: each folder right before the folders inside it,
// and those before its next sibling ("a", "a/b", "a/b/c", "a-b"), as '/' comes before any byte.
bool in_walk_order(std::string_view a, std::string_view b) {
  const auto rank = [](char c) { return c == '/' ? 0 : int(static_cast<unsigned char>(c)) + 1; };
  const auto [at_a, at_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (at_b == b.end()) return false;
  return at_a == a.end() || rank(*at_a) < rank(*at_b);
}

// Takes away the downloads of the pack's files that nobody finishes any more, then counts the
// files that are not in place. Each folder is walked once for the downloads of all its files. A
// listed file is never taken for a download's leftover, though its name may read as one.
Result<void> check_pack_files(int folder_fd, PackFiles files) {
  // By folder in walk order, in each folder by the stem the names of the downloads start with,
  // and among those of one stem by name.
  const auto key = [&](std::uint32_t start) {
    const auto [folder, name] = platform::folder_and_name(files.at(start));
    return std::tuple(folder, security::download_stem(name), name);
  };
  const auto stem_and_name = [&](std::uint32_t start) {
    const auto [folder, stem, name] = key(start);
    return std::pair(stem, name);
  };
  std::vector<std::uint32_t> order = std::move(files.starts);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const auto [folder_a, stem_a, name_a] = key(a);
    const auto [folder_b, stem_b, name_b] = key(b);
    if (folder_a != folder_b) return in_walk_order(folder_a, folder_b);
    return std::pair(stem_a, name_a) < std::pair(stem_b, name_b);
  });

  // The listed folders in walk order: each opens only the steps it does not share with the one
  // before, so a list's cost does not grow with how deep its folders lie.
  platform::FolderWalk walk(folder_fd);
  std::error_code ec;
  std::size_t missing = 0;
  std::uint32_t first_missing = UINT32_MAX;  // the offsets follow the list's order
  for (auto group = order.begin(); group != order.end();) {
    const std::string_view folder = std::get<0>(key(*group));
    const auto end = std::find_if(group, order.end(),
                                  [&](std::uint32_t start) { return std::get<0>(key(start)) != folder; });
    // A folder on the way that is a link is not entered: its files count as missing.
    const int at = walk.open(folder, ec);
    const auto is_listed_stem = [&](std::string_view stem) {
      const auto found = std::lower_bound(group, end, stem, [&](std::uint32_t start, std::string_view s) {
        return stem_and_name(start).first < s;
      });
      return found != end && stem_and_name(*found).first == stem;
    };
    const auto is_listed_name = [&](std::string_view name) {
      const std::pair wanted(security::download_stem(name), name);
      const auto found = std::lower_bound(
          group, end, wanted, [&](std::uint32_t start, const auto& w) { return stem_and_name(start) < w; });
      return found != end && stem_and_name(*found) == wanted;
    };
    if (at >= 0) security::remove_abandoned_parts_in(at, is_listed_stem, is_listed_name);
    for (; group != end; ++group) {
      // The name ends where its path does, at the '\0' after it.
      const char* name = platform::folder_and_name(files.at(*group)).second.data();
      struct stat st {};
      if (at >= 0 && ::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) continue;
      ++missing;
      first_missing = std::min(first_missing, *group);
    }
  }
  if (missing == 0) return {};
  return fail("Al modpack de esta instancia le faltan archivos (" + std::to_string(missing) + " de " +
              std::to_string(order.size()) + ", entre ellos " + std::string(files.at(first_missing)) + ")." +
              std::string(kReinstall));
}

// Nobody fills the pack any more: what its downloads were writing when it ended goes, but no file
// its list names. A list that cannot be read tells no file of the pack for sure: then nothing goes
// (the instance is to be removed whole anyway).
void remove_leftovers_of_ended_pack(int folder_fd) {
  Result<std::optional<PackFiles>> files = read_pack_files(folder_fd);
  if (!files) return;
  std::vector<std::uint32_t> sorted;
  if (*files) {
    sorted = std::move((*files)->starts);
    std::sort(sorted.begin(), sorted.end(),
              [&](std::uint32_t a, std::uint32_t b) { return (*files)->at(a) < (*files)->at(b); });
  }
  security::remove_abandoned_parts_below(folder_fd, [&](std::string_view path) {
    const auto found =
        std::lower_bound(sorted.begin(), sorted.end(), path,
                         [&](std::uint32_t start, std::string_view p) { return (*files)->at(start) < p; });
    return found != sorted.end() && (*files)->at(*found) == path;
  });
}

}  // namespace

Result<void> refuse_unfinished_pack(const InstanceFolder& folder) {
  if (!folder) return {};
  const platform::LockResult lock =
      platform::FileLock::take(folder.fd(), kUnfinishedPackMarker, platform::FileLock::Target::ExistingFile,
                               platform::FileLock::Wait::No);
  if (lock.held_elsewhere()) return fail("El modpack de esta instancia aún se está instalando.");
  if (lock.error() != std::errc::no_such_file_or_directory) {
    remove_leftovers_of_ended_pack(folder.fd());
    return fail("La instalación del modpack de esta instancia no terminó y le faltan archivos." +
                std::string(kReinstall));
  }
  // Without its marker (it was removed by hand), the pack's own list tells whether it is whole.
  QUARN_TRY(std::optional<PackFiles> files, read_pack_files(folder.fd()));
  if (files) QUARN_CHECK(check_pack_files(folder.fd(), std::move(*files)));
  return {};
}

void forget_pack_files(const InstanceFolder& folder) {
  if (!folder) return;
  const std::string name(kPackFilesRecord);
  if (::unlinkat(folder.fd(), name.c_str(), 0) != 0 && errno != ENOENT)
    log_ignored_error(name + " no eliminado", file_error_text(errno));
}

}  // namespace quarn::instances
