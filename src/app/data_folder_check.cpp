#include "app/data_folder_check.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "app/data_folder_trial.h"
#include "base/file_error.h"
#include "base/utf8.h"

namespace quarn::app {

namespace {

constexpr const char* kChooseAnother =
    " Elige otra carpeta con XDG_DATA_HOME (por ejemplo: XDG_DATA_HOME=\"$HOME/datos\" scripts/run).";

std::string quoted(const std::filesystem::path& path) {
  return "«" + utf8_lossy(path.native()) + "»";
}

// The kernel's own file systems: their folders take no file of ours whatever access() says
// (under root, mkdir in sysfs answers "Operation not permitted", in proc "No such file …"; in
// hugetlbfs a folder is made, but no byte written). Named, they are told for what they are; and a
// folder made in cgroupfs would be a control group, which no trial may make.
struct KernelFileSystem {
  unsigned long magic;
  const char* name;
};
// (the kernel's own numbers for the two that <linux/magic.h> leaves out)
constexpr unsigned long kMqueueMagic = 0x19800202;
constexpr unsigned long kFuseControlMagic = 0x65735543;
constexpr KernelFileSystem kKernelFileSystems[] = {
    {SYSFS_MAGIC, "sysfs"},           {PROC_SUPER_MAGIC, "proc"},      {CGROUP_SUPER_MAGIC, "cgroup"},
    {CGROUP2_SUPER_MAGIC, "cgroup2"}, {DEBUGFS_MAGIC, "debugfs"},      {TRACEFS_MAGIC, "tracefs"},
    {SECURITYFS_MAGIC, "securityfs"}, {PSTOREFS_MAGIC, "pstore"},      {BPF_FS_MAGIC, "bpf"},
    {DEVPTS_SUPER_MAGIC, "devpts"},   {EFIVARFS_MAGIC, "efivarfs"},    {kMqueueMagic, "mqueue"},
    {HUGETLBFS_MAGIC, "hugetlbfs"},   {BINFMTFS_MAGIC, "binfmt_misc"}, {kFuseControlMagic, "fusectl"},
};

// The name of the kernel file system `folder` is on, or nothing.
const char* kernel_file_system(const std::filesystem::path& folder) {
  struct statfs about {};
  if (::statfs(folder.c_str(), &about) != 0) return nullptr;
  for (const KernelFileSystem& known : kKernelFileSystems)
    if (static_cast<unsigned long>(about.f_type) == known.magic) return known.name;
  return nullptr;
}

}  // namespace

std::optional<std::string> unusable_data_folder_message(const std::filesystem::path& data_dir) {
  if (is_valid_utf8(data_dir.native())) return std::nullopt;
  return "Error al iniciar Quarn Launcher: la ruta de la carpeta de datos " + quoted(data_dir) +
         " no es texto UTF-8 válido, y ni la ventana ni Java podrían usarla tal cual." + kChooseAnother;
}

namespace {

// The check once; `taken` when another start took away what its trial was working in.
std::optional<std::string> unwritable_once(const std::filesystem::path& data_dir, bool& taken) {
  taken = false;
  const std::string start = "Error al iniciar Quarn Launcher: ";
  const auto unwritable = [&](const std::filesystem::path& where, const std::string& cause) {
    return start + "no se puede escribir en la carpeta de datos " + quoted(data_dir) +
           (where == data_dir ? ": " + cause + "." : " (" + quoted(where) + ": " + cause + ").") +
           kChooseAnother;
  };
  const auto unusable = [&](const std::filesystem::path& where, const std::string& what) {
    return start + "no se puede usar la carpeta de datos " + quoted(data_dir) + ": " + quoted(where) +
           " es " + what + "." + kChooseAnother;
  };
  // The folder itself, or the nearest entry above it that exists, where it would be made. Links
  // are not followed on the way up: one whose target is gone is that entry, not passed over.
  std::filesystem::path existing = data_dir;
  struct stat status {};
  while (::lstat(existing.c_str(), &status) != 0) {
    const int error = errno;
    const std::filesystem::path above = existing.parent_path();
    if ((error != ENOENT && error != ENOTDIR) || above.empty() || above == existing)
      return unwritable(existing, file_error_text(error));
    existing = above;
  }
  // A folder made through a link that leads nowhere would fail ("File exists").
  if (S_ISLNK(status.st_mode) && ::stat(existing.c_str(), &status) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
      return unusable(existing,
                      "un enlace que no lleva a ninguna parte (puede que su disco no esté montado)");
    return unwritable(existing, file_error_text(error));
  }
  if (!S_ISDIR(status.st_mode)) return unusable(existing, "un archivo, no una carpeta");
  if (const char* kernel = kernel_file_system(existing))
    return unwritable(
        existing, std::string("es una carpeta del núcleo (") + kernel + "), que no admite archivos nuevos");
  if (::faccessat(AT_FDCWD, existing.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    // (gone since: another start removed the folder it had made for its trial)
    const int error = errno;
    taken = error == ENOENT;
    if (taken) return std::nullopt;
    return unwritable(existing, file_error_text(error));
  }
  // Whatever else refuses it. A full disk is not a reason to choose another folder: room is made
  // there (the launcher itself removes instances), and the window keeps what it can until then.
  const int error = data_folder_trial(existing, data_dir);
  taken = error == kTrialTaken;
  const std::error_code refused(taken ? 0 : error, std::generic_category());
  if (refused && !is_disk_full(refused)) return unwritable(existing, file_error_text(refused));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unwritable_data_folder_message(const std::filesystem::path& data_dir) {
  // Each time the trial is taken away, every step before has been let through: after a few, so is
  // the folder.
  bool taken = true;
  std::optional<std::string> said;
  for (int attempt = 0; taken && attempt < kTrialAttempts; ++attempt) said = unwritable_once(data_dir, taken);
  return said;
}

}  // namespace quarn::app
