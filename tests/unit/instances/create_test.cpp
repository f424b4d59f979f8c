/*
 * Runs create_instance_on_disk against real temporary folders and checks both the returned record
 * and what is left on disk. The tests start from a small valid request made by payload, change
 * what matters to the case, and compare the error text or the folder listing. Later tests put
 * obstacles in the way: a file size limit, foreign entries at the staging folder's name, missing
 * permissions, and other threads creating at the same time. Several of these change state of the
 * process or of a thread, which has to be put back before the test goes on.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>
#include <set>
#include <thread>

#include "helpers.h"
#include "instances/create.h"
#include "instances/paths.h"
#include "instances/store.h"
#include "support/fifo.h"

namespace create_test {

using namespace quarn;
using namespace quarn::instances;
namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kContent = {"datapacks", "mods", "resourcepacks", "saves", "shaderpacks"};

// Name, memory, icon and the other optional fields keep their defaults, so a test that sets one of
// them knows that nothing else in the request causes the outcome.
CreateInstancePayload payload(std::string version = "1.20.1") {
  CreateInstancePayload p;
  p.version = std::move(version);
  p.loader = Loader::Fabric;
  return p;
}

// Uses the wall clock in milliseconds, the same unit as created_at, so two readings can bracket a
// creation.
std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Directory iteration has no fixed order, hence the sort. Hidden names such as .creating are
// listed too, which lets the callers notice a leftover staging folder.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CreateInstance, StoresANormalisedRecordWithItsFolders) {
  test::InstancesEnv env;
  // The blanks around the version must be trimmed before it is stored and before it is used in the
  // name. The blank name set next counts as no name, so the loader and the version supply Fabric
  // 1.20.1.
  CreateInstancePayload p = payload(" 1.20.1 ");
  p.name = "  ";
  // In lower case this word means no fixed version and is stored as absent; the boundary test
  // shows that Recommended with a capital is kept as an ordinary version text.
  p.loader_version = "recommended";
  p.memory_mb = 1024;
  p.jvm_args = " -Xss2M ";
  const auto before = now_ms();
  auto r = create_instance_on_disk(env.app, env.state, p);
  const auto after = now_ms();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->name, "Fabric 1.20.1");
  EXPECT_EQ(r->version, "1.20.1");
  EXPECT_EQ(r->icon, "block:oak_planks");
  EXPECT_FALSE(r->loader_version.has_value());
  EXPECT_EQ(r->memory_mb, 1024u);
  EXPECT_EQ(r->jvm_args, "-Xss2M");
  EXPECT_FALSE(r->java_path.has_value());
  EXPECT_FALSE(r->last_played.has_value());
  EXPECT_FALSE(r->icon_data_url.has_value());
  EXPECT_FALSE(r->installed);
  EXPECT_GE(r->created_at, before);
  EXPECT_LE(r->created_at, after);
  ASSERT_TRUE(validate_instance_id(r->id).ok());

  const fs::path folder = env.root() / r->id;
  std::vector<std::string> expected = kContent;
  expected.push_back("instance.json");
  std::sort(expected.begin(), expected.end());
  // The whole listing is compared, so a stray temporary file in the new folder would fail the test
  // as well.
  EXPECT_EQ(entries(folder), expected);
  // The returned record, written out again, must give the file byte for byte; otherwise the caller
  // would hold something other than what was stored.
  EXPECT_EQ(test::read_text(folder / "instance.json"), instance_file_text(*r));
}

TEST(CreateInstance, ChecksInOrderBeforeTouchingTheDisk) {
  struct Case {
    const char* label;
    std::function<void(CreateInstancePayload&)> change;
    std::string error;
  };
  // Rows with two bad fields pin the order of the checks, because only the first fault is
  // reported. The lengths and sizes sit just outside a limit where the limit itself is the point:
  // 61 characters against 60, 1023 MB against 1024, 2049 characters against the 2048 that would
  // still fit.
  const std::vector<Case> cases = {
      {"version first, memory also bad",
       [](auto& p) {
         p.version = std::string(61, '1');
         p.memory_mb = 10;
       },
       "La versión de Minecraft es obligatoria (máximo 60 caracteres)."},
      {"inner blank in version", [](auto& p) { p.version = "1.20 1"; },
       "La versión de Minecraft contiene caracteres no permitidos."},
      {"long icon even with a custom picture",
       [](auto& p) {
         p.icon = std::string(49, 'i');
         p.custom_icon_path = "/nonexistent.png";
         p.loader_version = "bad/version";
       },
       "Identificador de icono demasiado largo."},
      {"loader version before memory",
       [](auto& p) {
         p.loader_version = "bad/version";
         p.memory_mb = 65537;
       },
       "Versión de cargador de mods inválida."},
      {"memory 1023", [](auto& p) { p.memory_mb = 1023; },
       "La memoria por instancia debe estar entre 1024 MB y 65536 MB."},
      {"java path before jvm args",
       [](auto& p) {
         p.java_path = "a\nb";
         p.jvm_args = std::string(3000, 'x');
       },
       "La ruta de Java contiene caracteres inválidos."},
      {"jvm args", [](auto& p) { p.jvm_args = std::string(2049, 'x'); },
       "Los argumentos JVM son inválidos o demasiado largos."},
  };
  for (const auto& c : cases) {
    // A new environment for each row, so that the missing instances folder at the end speaks for
    // this request alone.
    test::InstancesEnv env;
    CreateInstancePayload p = payload();
    c.change(p);
    // Holding the lock proves a refused request never waits for it.
    std::lock_guard held(env.state.instances_lock);
    auto r = create_instance_on_disk(env.app, env.state, p);
    ASSERT_FALSE(r.ok()) << c.label;
    EXPECT_EQ(r.error(), c.error) << c.label;
    EXPECT_FALSE(fs::exists(env.root())) << c.label;
  }
}

TEST(CreateInstance, NamesAndBoundaryValues) {
  test::InstancesEnv env;
  std::string eighty;
  // Each é takes two bytes in UTF-8, so this name has 80 characters but 160 bytes. It is accepted
  // whole, which shows that the limit counts characters and not bytes.
  for (int i = 0; i < 80; ++i) eighty += "é";
  struct Case {
    std::function<void(CreateInstancePayload&)> change;
    std::function<void(const Instance&)> check;
  };
  // In the second row trimming leaves 81 characters and the last one, ü, is cut, so a long name is
  // shortened and not refused. The third row shows that a slash and a line break stay in the name,
  // which is harmless to the path because the folder is named after the id.
  const std::vector<Case> cases = {
      {[&](auto& p) { p.name = eighty; }, [&](const Instance& i) { EXPECT_EQ(i.name, eighty); }},
      {[&](auto& p) { p.name = " " + eighty + "ü "; }, [&](const Instance& i) { EXPECT_EQ(i.name, eighty); }},
      {[](auto& p) { p.name = "a/b\nc"; }, [](const Instance& i) { EXPECT_EQ(i.name, "a/b\nc"); }},
      {[](auto& p) { p.memory_mb = 65536; }, [](const Instance& i) { EXPECT_EQ(i.memory_mb, 65536u); }},
      {[](auto& p) { p.loader_version = "Recommended"; },
       [](const Instance& i) { EXPECT_EQ(i.loader_version, "Recommended"); }},
      {[](auto& p) { p.loader_version = "0.16.9+build.1"; },
       [](const Instance& i) { EXPECT_EQ(i.loader_version, "0.16.9+build.1"); }},
      {[](auto& p) { p.version = std::string(60, '9'); },
       [](const Instance& i) { EXPECT_EQ(i.version, std::string(60, '9')); }},
  };
  for (const auto& c : cases) {
    CreateInstancePayload p = payload();
    c.change(p);
    auto r = create_instance_on_disk(env.app, env.state, p);
    ASSERT_TRUE(r.ok()) << r.error();
    c.check(*r);
  }
}

TEST(CreateInstance, CustomPictureLimits) {
  test::InstancesEnv env;
  const fs::path pictures = env.dir.path() / "pictures";
  const std::string png = test::make_image("png", 40, 30, 3, [](int x, int, int) { return x * 5; });
  test::write_file(pictures / "ok.png", png);
  // Zero bytes are added behind a complete PNG up to 4,194,305 bytes, one more than 4 × 1024 ×
  // 1024. The start of the file is still a picture, so the refusal comes from the size.
  test::write_file(pictures / "big.png", png + std::string(4'194'305 - png.size(), '\0'));
  test::write_file(pictures / "garbage.png", "not a picture");
  fs::create_directories(pictures / "folder.png");

  const char* not_valid = "La imagen seleccionada no es válida o supera los 4 MB.";
  struct Case {
    std::string path;
    std::string error_prefix;
  };
  // An empty path is a path that cannot be reached, not a request without a picture. A folder is
  // refused although its name ends in .png, so the kind of entry counts and not the extension.
  const std::vector<Case> refused = {
      {(pictures / "folder.png").string(), not_valid},
      {(pictures / "big.png").string(), not_valid},
      {(pictures / "missing.png").string(),
       "No se pudo acceder a la imagen de icono: el archivo o la carpeta no existe"},
      {"", "No se pudo acceder a la imagen de icono: "},
      {(pictures / "garbage.png").string(), "Formato de imagen no válido. Usa PNG, JPG o WebP."},
  };
  for (const auto& c : refused) {
    CreateInstancePayload p = payload();
    p.custom_icon_path = c.path;
    auto r = create_instance_on_disk(env.app, env.state, p);
    ASSERT_FALSE(r.ok()) << c.path;
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix
    // and leaves room for a system reason behind it.
    EXPECT_EQ(r.error().rfind(c.error_prefix, 0), 0u) << c.path << ": " << r.error();
  }
  // A refused picture ends the creation before any folder is made: retries leave nothing behind.
  EXPECT_FALSE(fs::exists(env.root()));

  CreateInstancePayload p = payload();
  // A picture wins over a chosen block icon: the stored value must become custom.
  p.icon = "block:stone";
  p.custom_icon_path = (pictures / "ok.png").string();
  auto r = create_instance_on_disk(env.app, env.state, p);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->icon, "custom");
  ASSERT_TRUE(r->icon_data_url.has_value());
  EXPECT_EQ(r->icon_data_url->rfind("data:image/png;base64,", 0), 0u);
  auto icon = test::decode_png(test::read_text(env.root() / r->id / "icon.png"));
  // The 40 by 30 source must come out as a square of 128 by 128, whatever its own proportions.
  EXPECT_EQ(icon.width, 128);
  EXPECT_EQ(icon.height, 128);
  // The stored record keeps the picture out of the file.
  EXPECT_NE(test::read_text(env.root() / r->id / "instance.json").find("\"iconDataUrl\": null"),
            std::string::npos);
}

// A write that fails once the folder exists (here the file size limit of the process) takes the
// half-made folder away again.
TEST(CreateInstance, AFailureAfterTheFolderWasMadeRemovesIt) {
  test::InstancesEnv env;
  const fs::path picture = env.dir.path() / "ok.png";
  test::write_file(
      picture, test::make_image("png", 40, 30, 3, [](int x, int y, int) { return (x * 37 + y * 91) % 256; }));
  // One instance made without trouble puts the instances folder in place, so the later comparison
  // also shows that the failed creation left its neighbour alone.
  ASSERT_TRUE(create_instance_on_disk(env.app, env.state, payload()).ok());
  const auto before = entries(env.root());

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write fails with an error instead, and that error is what the creation has to
  // handle.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = saved;
  // Only the soft limit goes down, so it can be raised again without privileges. A PNG spends 57
  // bytes on its signature and the framing of its three required chunks, which leaves 7 for pixel
  // data, too few for this icon.
  tiny.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  CreateInstancePayload p = payload();
  p.custom_icon_path = picture.string();
  auto r = create_instance_on_disk(env.app, env.state, p);
  // The limit holds for the whole process, so it is lifted before the first assertion: a failing
  // ASSERT returns at once and would leave later tests unable to write.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No se pudo escribir icon.png: el archivo es demasiado grande");
  EXPECT_EQ(entries(env.root()), before);
}

TEST(CreateInstance, AFileWhereTheInstancesFolderGoes) {
  test::InstancesEnv env;
  // A regular file takes the place of the instances folder itself, so nothing can be made beneath
  // it and the refusal speaks of a path part that is no folder.
  test::write_file(env.root(), "in the way");
  auto r = create_instance_on_disk(env.app, env.state, payload());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No se pudo crear subdirectorio mods: una parte de la ruta no es una carpeta");
}

// This thread without the power to pass over a folder's permissions, as a user other than root
// is: a read-only folder refuses it what it refuses them.
class WithoutPermissionOverride {
 public:
  // Only the effective set is lowered. The permitted set keeps both capabilities, and that is what
  // allows the destructor to take them back.
  WithoutPermissionOverride() {
    ::syscall(SYS_capget, &header_, saved_);
    // Version 3 of the interface splits the 64 capability bits over two structures of 32. Both
    // bits cleared here have low numbers and lie in the first, but the call needs the pair.
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ::syscall(SYS_capset, &header_, lowered);
  }
  // Capabilities belong to a thread, so the object must be destroyed on the thread that made it.
  ~WithoutPermissionOverride() { ::syscall(SYS_capset, &header_, saved_); }

 private:
  // Process id 0 means the calling thread, for reading as well as for setting.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
};

// `.creating`, where new instances are made before they are placed, is the launcher's own name:
// what else stands there, or an empty folder there that takes nothing new, is removed and the
// creation goes on (a link goes itself, never what it leads to). What cannot be removed is named
// in the refusal, not `mods`.
TEST(CreateInstance, WhatBlocksTheStagingFolderIsRemovedOrNamed) {
  // The full message goes on with the staging path, a colon and the cause from the table.
  const std::string kRefused = "No se pudo crear la carpeta de la instancia: no se pudo usar la carpeta ";
  enum class Block {
    File,
    Fifo,
    LinkToFolder,
    DanglingLink,
    ReadOnlyFolder,
    ReadOnlyFolderWithALeftover,
    ImmutableFolder,
    ImmutableFile
  };
  const struct {
    const char* what;
    Block block;
    const char* cause;  // empty where the creation goes on
  } cases[] = {
      {"a file", Block::File, ""},
      {"a FIFO", Block::Fifo, ""},
      {"a link to a folder elsewhere", Block::LinkToFolder, ""},
      {"a link to nothing", Block::DanglingLink, ""},
      {"an empty read-only folder", Block::ReadOnlyFolder, ""},
      {"a read-only folder holding a leftover", Block::ReadOnlyFolderWithALeftover, "permiso denegado"},
      {"an immutable folder", Block::ImmutableFolder, "permiso denegado"},
      {"an immutable file", Block::ImmutableFile, "permiso denegado"},
  };
  for (const auto& c : cases) {
    test::InstancesEnv env;
    const fs::path staging = env.root() / ".creating";
    const fs::path outside = env.dir.path() / "outside";
    // A witness for the link case: if clearing the staging name followed the link, this file would
    // be gone or have company.
    test::write_file(outside / "keep.txt", "mine");
    fs::create_directories(env.root());
    switch (c.block) {
      case Block::File:
      case Block::ImmutableFile:
        test::write_file(staging, "in the way");
        break;
      case Block::Fifo:
        test::make_fifo(staging);
        break;
      case Block::LinkToFolder:
        fs::create_directory_symlink(outside, staging);
        break;
      case Block::DanglingLink:
        fs::create_symlink(env.dir.path() / "nowhere", staging);
        break;
      case Block::ReadOnlyFolder:
      case Block::ReadOnlyFolderWithALeftover:
      case Block::ImmutableFolder:
        fs::create_directories(staging);
        // The leftover has to be written before the permissions are taken away, since the folder
        // accepts no new entries afterwards.
        if (c.block == Block::ReadOnlyFolderWithALeftover)
          test::write_file(staging / "left" / "instance.json", "{}");
        // Read and search for everyone but write for no one, mode 0555: the contents can be listed
        // and reached, but an entry can be neither added nor removed.
        fs::permissions(staging, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        break;
    }
    const bool immutable = c.block == Block::ImmutableFolder || c.block == Block::ImmutableFile;
    // The mark comes last, because an immutable entry could no longer be filled. Where it cannot
    // be set, the row is skipped with a note and does not count as a failure.
    if (immutable && !test::mark_immutable(staging, true)) {
      std::cout << "skipped " << c.what << ": the file system of the test's folder has no immutable mark\n";
      continue;
    }
    // On a thread of its own, which a FIFO opened for reading would keep waiting.
    Result<Instance> created = test::without_waiting_on(staging, [&] {
      // Made inside the lambda so that the thread doing the creation is the one that loses the
      // capabilities, and gets them back when the lambda ends. The immutable rows do without it,
      // as that mark refuses root too.
      std::optional<WithoutPermissionOverride> as_a_user;
      if (c.block == Block::ReadOnlyFolder || c.block == Block::ReadOnlyFolderWithALeftover)
        as_a_user.emplace();
      return create_instance_on_disk(env.app, env.state, payload());
    });
    // The mark is removed before the checks, or the temporary folder could not be deleted at the
    // end of the test.
    if (immutable) test::mark_immutable(staging, false);
    if (std::string(c.cause).empty()) {
      // Comparing texts and not a flag makes a failure print the reason for the refusal.
      EXPECT_EQ(created.ok() ? "created" : created.error(), "created") << c.what;
      if (created.ok()) {
        EXPECT_TRUE(fs::is_regular_file(env.root() / created->id / "instance.json")) << c.what;
      }
      // The status of the link itself is asked for: a plain exists follows links and would report
      // a dangling link as gone while it still stood there.
      EXPECT_FALSE(fs::exists(fs::symlink_status(staging))) << c.what << ": left when it is empty";
    } else {
      EXPECT_EQ(created.ok() ? "created" : created.error(), kRefused + staging.string() + ": " + c.cause)
          << c.what;
      // The refused creation must not show up as an instance, nor may the leftover inside the
      // staging folder be taken for one.
      EXPECT_EQ(scan_instances(env.app)->size(), 0u) << c.what;
    }
    EXPECT_EQ(test::read_text(outside / "keep.txt"), "mine") << c.what;
    EXPECT_EQ(entries(outside), std::vector<std::string>{"keep.txt"}) << c.what;
  }
}

TEST(CreateInstance, ConcurrentCreationsGetDistinctIds) {
  test::InstancesEnv env;
  constexpr int kThreads = 8;
  // Sized before the threads start, so each writes to its own element and no lock is needed.
  std::vector<std::string> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      auto r = create_instance_on_disk(env.app, env.state, payload());
      // An error text takes the place of the id; the scan further down then finds fewer than eight
      // instances even if the texts differ.
      ids[t] = r.ok() ? r->id : r.error();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), static_cast<std::size_t>(kThreads));
  auto list = scan_instances(env.app);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->size(), static_cast<std::size_t>(kThreads));
}

// Launchers of their own (each its own state, so nothing orders them) making instances in one
// data folder at the same moments, over and over: they share the folder where new instances are
// made before they are placed, which one of them takes away whenever it leaves it empty, and none
// may fail because of another.
TEST(CreateInstance, LaunchersCreatingAtOnceInOneDataFolderAllSucceed) {
  constexpr int kLaunchers = 8;
  constexpr int kEach = 40;
  test::TempDir dir;
  // One list per launcher, so the threads can add failures without sharing a container.
  std::vector<std::vector<std::string>> failures(kLaunchers);
  std::vector<std::thread> launchers;
  for (int l = 0; l < kLaunchers; ++l)
    launchers.emplace_back([&, l] {
      // The recorder and the state are this thread's own and only the folder is shared, so a lock
      // inside the state cannot order the launchers among themselves.
      test::EventRecorder app{dir.path()};
      InstanceState state;
      for (int i = 0; i < kEach; ++i)
        if (auto r = create_instance_on_disk(app, state, payload()); !r) failures[l].push_back(r.error());
    });
  for (auto& t : launchers) t.join();
  std::size_t failed = 0;
  for (const auto& f : failures) {
    failed += f.size();
    // Failures are raised here, after the joins, so that each error text is reported and not just
    // the first.
    for (const std::string& e : f) ADD_FAILURE() << e;
  }
  std::cout << "figures: " << failed << " of " << kLaunchers * kEach << " creations failed\n";
  test::EventRecorder app{dir.path()};
  EXPECT_EQ(scan_instances(app)->size(), static_cast<std::size_t>(kLaunchers * kEach));
  // Eight launchers with 40 creations each give 320 folders. A staging folder left behind would
  // make it 321, which the scan above might not notice.
  EXPECT_EQ(entries(dir.path() / "instances").size(), static_cast<std::size_t>(kLaunchers * kEach))
      << "nothing else is left";
}

}  // namespace

}  // namespace create_test
