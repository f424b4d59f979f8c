/*
 * Checks how instances are edited and deleted by running the real functions on a directory tree of
 * the test's own, then comparing both the answer and what is left on disk. Most changes go through
 * the `_by_text` helpers, which check the text id first, so a malformed id is refused before the
 * change itself is called. The table-driven tests build a new InstancesEnv for each case, so no
 * case sees files or state of the one before. make_installed gives nearly all of them the same
 * start: a complete record marked as installed, since many expectations are about what keeps or
 * clears that mark. Refusals are compared as whole texts, so rewording a message means changing it
 * here too.
 */
#include <gtest/gtest.h>

#include <optional>

#include "helpers.h"
#include "instances/create.h"
#include "instances/edit.h"
#include "instances/run_lock.h"
#include "instances/store.h"
#include "platform/file_lock.h"
#include "support/failing_flushes.h"
#include "support/fifo.h"

namespace edit_test {

using namespace quarn;
using namespace quarn::instances;
namespace fs = std::filesystem;

namespace {

// An installed instance with a custom picture and every optional setting.
Instance make_installed(test::InstancesEnv& env) {
  CreateInstancePayload p;
  p.name = "Base";
  p.version = "1.20.1";
  p.loader = Loader::Fabric;
  p.loader_version = "0.15.0";
  p.memory_mb = 4096;
  p.java_path = "/opt/java";
  p.jvm_args = "-Xss2M";
  // The picture lies beside the instances folder, not inside it, so the icon.png that tests look
  // for in an instance's folder was put there by the creation.
  const fs::path picture = env.dir.path() / "p.png";
  test::write_file(picture, test::make_image("png", 10, 10, 3, [](int, int, int) { return 200; }));
  p.custom_icon_path = picture.string();
  auto created = create_instance_on_disk(env.app, env.state, p);
  // EXPECT and not ASSERT: an ASSERT returns without a value, which does not compile in a function
  // that returns an Instance. The error text is only read when the check fails.
  EXPECT_TRUE(created.ok()) << created.error();
  // Creation is given no installed mark, so it is set by a second change. Without it, the cases
  // that expect the mark to survive would fail, and those that expect it cleared would prove
  // nothing.
  return *modify_instance(env.app, env.state, *InstanceId::check(created->id),
                          [](Instance& i) -> Result<void> {
                            i.installed = true;
                            return {};
                          });
}

// Each case fills in only the members it names, and what it leaves out must stay as it was. The
// mark follows the value for version and loader, but the mere presence of a loader version is
// enough to clear it.
TEST(UpdateInstance, AppliesMembersAsGiven) {
  struct Case {
    const char* label;
    // Receives a payload with nothing but the id set.
    std::function<void(UpdateInstancePayload&)> change;
    // `folder` is the instance's own folder, for the cases where a change must also add or spare
    // files next to the record.
    std::function<void(const Instance& before, const Instance& after, const fs::path& folder)> check;
  };
  const std::vector<Case> cases = {
      {"id alone changes nothing", [](auto&) {},
       [](const Instance& b, const Instance& a, const fs::path&) { EXPECT_EQ(a, b); }},
      {"name keeps installed", [](auto& p) { p.name = " Nuevo "; },
       [](const Instance&, const Instance& a, const fs::path&) {
         // " Nuevo " is stored as "Nuevo": the spaces around a name are dropped.
         EXPECT_EQ(a.name, "Nuevo");
         EXPECT_TRUE(a.installed);
       }},
      {"same version keeps installed", [](auto& p) { p.version = " 1.20.1"; },
       [](const Instance&, const Instance& a, const fs::path&) { EXPECT_TRUE(a.installed); }},
      {"new version unmarks, keeps loader version", [](auto& p) { p.version = "1.21"; },
       [](const Instance&, const Instance& a, const fs::path&) {
         // Versions are compared after trimming: " 1.20.1" in the case above equals the stored
         // "1.20.1" and keeps the mark, while "1.21" differs and clears it.
         EXPECT_EQ(a.version, "1.21");
         // The loader version was picked along with the old game version, yet it stays, because
         // the payload did not mention it.
         EXPECT_EQ(a.loader_version, "0.15.0");
         EXPECT_FALSE(a.installed);
       }},
      {"same loader keeps installed", [](auto& p) { p.loader = Loader::Fabric; },
       [](const Instance&, const Instance& a, const fs::path&) { EXPECT_TRUE(a.installed); }},
      {"new loader unmarks", [](auto& p) { p.loader = Loader::Quilt; },
       [](const Instance&, const Instance& a, const fs::path&) {
         // Fabric given again, in the case above, is no change; Quilt is one, so the installed
         // files no longer match the record.
         EXPECT_EQ(a.loader, Loader::Quilt);
         EXPECT_FALSE(a.installed);
       }},
      {"same loader version still unmarks", [](auto& p) { p.loader_version = "0.15.0"; },
       [](const Instance&, const Instance& a, const fs::path&) { EXPECT_FALSE(a.installed); }},
      {"recommended clears the loader version", [](auto& p) { p.loader_version = "recommended"; },
       [](const Instance&, const Instance& a, const fs::path&) {
         // "recommended" is never stored as a version: it becomes the absence of one. The case
         // above shows the other rule, where "0.15.0" over "0.15.0" still clears the installed
         // mark.
         EXPECT_FALSE(a.loader_version.has_value());
       }},
      {"clear flag wins over a value",
       [](auto& p) {
         // The path and the memory get a value together with their clear flag, the arguments the
         // flag alone. 2048 is within the accepted 1024 to 65536, so it is the flag that discards
         // it and not a range check.
         p.java_path = "/other";
         p.clear_java_path = true;
         p.memory_mb = 2048;
         p.clear_memory_mb = true;
         p.clear_jvm_args = true;
       },
       [](const Instance&, const Instance& a, const fs::path&) {
         EXPECT_FALSE(a.java_path.has_value());
         EXPECT_FALSE(a.memory_mb.has_value());
         EXPECT_FALSE(a.jvm_args.has_value());
       }},
      {"empty texts remove",
       [](auto& p) {
         // One text of spaces and one empty text: both count as "remove this", with no clear flag
         // needed.
         p.java_path = " ";
         p.jvm_args = "";
       },
       [](const Instance&, const Instance& a, const fs::path&) {
         EXPECT_FALSE(a.java_path.has_value());
         EXPECT_FALSE(a.jvm_args.has_value());
         // Memory was not in the payload, so the 4096 from make_installed must still be there.
         EXPECT_EQ(a.memory_mb, 4096u);
       }},
      {"a block icon removes icon.png", [](auto& p) { p.icon = "block:grass"; },
       [](const Instance&, const Instance& a, const fs::path& folder) {
         // The icon's name, the file and the data URL have to change together. A leftover icon.png
         // would be a picture that the record no longer uses.
         EXPECT_EQ(a.icon, "block:grass");
         EXPECT_FALSE(fs::exists(folder / "icon.png"));
         EXPECT_FALSE(a.icon_data_url.has_value());
       }},
      {"a blank icon is the default and removes icon.png", [](auto& p) { p.icon = "  "; },
       [](const Instance&, const Instance& a, const fs::path& folder) {
         // A blank icon does not mean "unchanged". It resolves to the default block, and so the
         // custom picture goes as with any other block.
         EXPECT_EQ(a.icon, "block:oak_planks");
         EXPECT_FALSE(fs::exists(folder / "icon.png"));
       }},
      {"custom keeps icon.png", [](auto& p) { p.icon = "custom"; },
       [](const Instance&, const Instance& a, const fs::path& folder) {
         // "custom" refers to the picture already in the folder, so the removal done for block
         // icons must not run here.
         EXPECT_TRUE(fs::exists(folder / "icon.png"));
         EXPECT_TRUE(a.icon_data_url.has_value());
       }},
  };
  for (const auto& c : cases) {
    test::InstancesEnv env;
    const Instance before = make_installed(env);
    UpdateInstancePayload p;
    p.id = before.id;
    c.change(p);
    auto after = test::update_by_text(env.app, env.state, p);
    ASSERT_TRUE(after.ok()) << c.label << ": " << after.error();
    c.check(before, *after, env.root() / before.id);
    // The answer must equal what is read back from disk. An edit that changed only the returned
    // copy, or saved something else than it answered, fails here.
    EXPECT_EQ(*after, *load_instance(env.root() / before.id)) << c.label;
  }
}

// Each refusal must leave instance.json byte for byte as it was and the picture in place, so all
// members have to be checked before anything is touched.
TEST(UpdateInstance, ARefusalWritesNothing) {
  std::string eighty;
  // "ß" takes two bytes in UTF-8, so this name is 80 characters but 160 bytes. Only a limit that
  // counts characters accepts it, and refuses it with one more.
  for (int i = 0; i < 80; ++i) eighty += "ß";
  struct Case {
    std::function<void(UpdateInstancePayload&)> change;
    std::string error;
  };
  const std::vector<Case> cases = {
      {[](auto& p) { p.name = "   "; }, "El nombre debe tener entre 1 y 80 caracteres."},
      {[&](auto& p) { p.name = eighty + "ß"; }, "El nombre debe tener entre 1 y 80 caracteres."},
      {[](auto& p) {
         // A valid icon change that would remove icon.png is paired with a version that is
         // refused. If the picture went before the version was checked, the refusal would leave
         // the instance without it.
         p.icon = "block:grass";
         // The space is in the middle, where trimming does not reach it.
         p.version = "1 2";
       },
       "La versión de Minecraft contiene caracteres no permitidos."},
      {[](auto& p) { p.memory_mb = 70000; }, "La memoria por instancia debe estar entre 1024 MB y 65536 MB."},
      {[](auto& p) { p.id = "NOT-AN-ID"; }, "ID de instancia inválido."},
  };
  for (const auto& c : cases) {
    test::InstancesEnv env;
    const Instance before = make_installed(env);
    // Read before the change, as raw text, so that even a difference in layout shows.
    const std::string file = test::read_text(env.root() / before.id / "instance.json");
    UpdateInstancePayload p;
    p.id = before.id;
    c.change(p);
    auto r = test::update_by_text(env.app, env.state, p);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(test::read_text(env.root() / before.id / "instance.json"), file);
    EXPECT_TRUE(fs::exists(env.root() / before.id / "icon.png"));
  }
  // The accepted side of the limit: exactly 80 characters go through and come back whole, where 81
  // were refused above.
  test::InstancesEnv env;
  const Instance before = make_installed(env);
  UpdateInstancePayload p;
  p.id = before.id;
  p.name = eighty;
  EXPECT_EQ(test::update_by_text(env.app, env.state, p)->name, eighty);
}

// With false only the record goes and the player's files stay; with true the whole folder goes.
// Both answer with the instances that are left.
TEST(DeleteInstance, BothModes) {
  test::InstancesEnv env;
  const Instance keep = make_installed(env);
  const Instance records_only = make_installed(env);
  const Instance whole = make_installed(env);

  auto after_soft = test::delete_by_text(env.app, env.state, records_only.id, false);
  ASSERT_TRUE(after_soft.ok()) << after_soft.error();
  // Three were made and one has lost its record, so two are listed, although all three folders
  // still exist.
  EXPECT_EQ(after_soft->size(), 2u);
  EXPECT_TRUE(fs::is_directory(env.root() / records_only.id / "mods"));
  EXPECT_FALSE(fs::exists(env.root() / records_only.id / "instance.json"));
  // Again, with instance.json already gone, is still fine.
  EXPECT_TRUE(test::delete_by_text(env.app, env.state, records_only.id, false).ok());

  auto after_hard = test::delete_by_text(env.app, env.state, whole.id, true);
  ASSERT_TRUE(after_hard.ok()) << after_hard.error();
  // ASSERT, because front() on an empty vector is undefined.
  ASSERT_EQ(after_hard->size(), 1u);
  EXPECT_EQ(after_hard->front().id, keep.id);
  EXPECT_FALSE(fs::exists(env.root() / whole.id));

  // Unlike the record's deletion, which may be repeated, deleting a folder that is already gone is
  // refused. The "x" below never gets that far: it fails the id check.
  EXPECT_EQ(test::delete_by_text(env.app, env.state, whole.id, true).error(),
            "La instancia no existe en disco.");
  EXPECT_EQ(test::delete_by_text(env.app, env.state, "x", true).error(), "ID de instancia inválido.");
}

// A change made in the instances folder that the disk then does not confirm (its flush fails, as
// on a disk gone read-only or a FUSE file system that fails it): the instance is already gone from
// the list, or listed whole, and cannot be taken back on that disk. The answer is what the list
// shows, never a failure a retry would act on, and standard error says the disk did not confirm it.
TEST(DeleteInstance, AChangeTheDiskDoesNotConfirmIsAnsweredAsTheListShowsIt) {
  // The kind of change decides three things below: which folder's flush fails, which call is made
  // and which answer is expected.
  enum class Change { Create, DeleteRecord, DeleteFolder };
  const struct {
    const char* what;
    Change change;
  } cases[] = {
      {"a creation, its folder placed", Change::Create},
      {"a deletion of the record", Change::DeleteRecord},
      {"a deletion of the folder, moved away", Change::DeleteFolder},
  };
  for (const auto& c : cases) {
    test::InstancesEnv env;
    const Instance kept = make_installed(env);
    // Both instances are made while flushes still work, so that only the change under test meets
    // the failure.
    const Instance target = make_installed(env);
    // The flush that follows the change is the one that fails: the instances folder's for a
    // creation or a folder's removal, the instance's own for its record's.
    const fs::path failing_folder = c.change == Change::DeleteRecord ? env.root() / target.id : env.root();
    std::vector<std::string> listed;
    std::string answer;
    // Capturing starts just before the change and ends before the scan, so `said` holds what was
    // printed in between and nothing from the setup.
    testing::internal::CaptureStderr();
    {
      // Lives only inside this block, so the scan further down runs on a disk that works again.
      const test::FailingFolderFlushes failing(failing_folder);
      if (c.change == Change::Create) {
        CreateInstancePayload p;
        p.name = "Nueva";
        p.version = "1.20.1";
        auto created = create_instance_on_disk(env.app, env.state, p);
        // Success and failure are turned into one text, so a mismatch prints the actual error
        // instead of a bare false.
        answer = created ? "created " + created->name : created.error();
      } else {
        // The last argument is true only for DeleteFolder; DeleteRecord leaves the folder and
        // takes just instance.json.
        auto left = test::delete_by_text(env.app, env.state, target.id, c.change == Change::DeleteFolder);
        answer = left ? "listed " + std::to_string(left->size()) : left.error();
      }
    }
    const std::string said = testing::internal::GetCapturedStderr();
    // A new scan of the disk, independent of the answer, shows what the user would see in the list
    // afterwards.
    const auto after = scan_instances(env.app);
    ASSERT_TRUE(after.ok()) << after.error();
    for (const Instance& i : *after) listed.push_back(i.name);
    if (c.change == Change::Create) {
      EXPECT_EQ(answer, "created Nueva") << c.what;
      // The two instances from the setup share the name "Base", so their order among themselves
      // makes no difference here.
      EXPECT_EQ(listed, (std::vector<std::string>{"Base", "Base", "Nueva"})) << c.what;
      EXPECT_NE(said.find("se creó, pero el disco no confirmó que quede guardada"), std::string::npos)
          << c.what << ": " << said;
    } else {
      EXPECT_EQ(answer, "listed 1") << c.what;
      EXPECT_EQ(listed, std::vector<std::string>{"Base"}) << c.what;
      // The names cannot tell the kept instance from the deleted one, as both are "Base", so the
      // id is compared.
      EXPECT_EQ(after->front().id, kept.id) << c.what;
      EXPECT_NE(said.find("la instancia " + target.id + " se eliminó, pero el disco no confirmó el cambio"),
                std::string::npos)
          << c.what << ": " << said;
    }
    // Holds for all three changes: besides saying what was not confirmed, the message carries the
    // cause.
    EXPECT_NE(said.find("error de lectura o escritura del disco"), std::string::npos) << c.what;
  }
}

// A game holds its instance's run lock while it runs (from this launcher or another one): its
// folder is not deleted under it, where every world it saved from then on would be lost.
TEST(DeleteInstance, TheFolderOfARunningGameIsKept) {
  test::InstancesEnv env;
  const Instance running = make_installed(env);
  const fs::path folder = env.root() / running.id;
  // The test plays the part of the game. The deletion runs in this same process and must still
  // find the lock taken, so the lock has to work between two holders within one process.
  platform::LockResult taken = platform::FileLock::take(
      folder / ".game.lock", platform::FileLock::Target::CreatedFile, platform::FileLock::Wait::No);
  ASSERT_TRUE(taken) << taken.error().message();
  // Kept in an optional so that reset() can release the lock halfway through the test, not only at
  // its end.
  std::optional<platform::FileLock> game(std::move(*taken));

  auto refused = test::delete_by_text(env.app, env.state, running.id, true);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "No se puede eliminar la carpeta de esta instancia mientras el juego está en "
            "ejecución. Cierra el juego y vuelve a intentarlo.");
  // The refusal must come before any file is touched: both the record and the mods folder are
  // still there.
  EXPECT_TRUE(fs::exists(folder / "instance.json"));
  EXPECT_TRUE(fs::is_directory(folder / "mods"));

  game.reset();  // the game has ended
  // The same call as before now succeeds, so the refusal came from the held lock and left nothing
  // behind that blocks a later try.
  auto deleted = test::delete_by_text(env.app, env.state, running.id, true);
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  EXPECT_TRUE(deleted->empty());
  EXPECT_FALSE(fs::exists(folder));
}

// Nothing done by hand to `.game.lock` frees the folder of a game that runs: the lock a game is
// handed by its launch keeps the folder whatever happens to that file.
TEST(DeleteInstance, NothingDoneToTheLockFileFreesARunningGamesFolder) {
  const struct {
    const char* what;
    void (*tamper)(const fs::path& lock);
  } cases[] = {
      {"removed", [](const fs::path& lock) { fs::remove(lock); }},
      {"moved away, a folder in its place",
       [](const fs::path& lock) {
         // A rename moves the name and not the open file, so what the game holds goes along to
         // "elsewhere" and its old place is free for something else.
         fs::rename(lock, lock.parent_path() / "elsewhere");
         // The inner folder makes this one non-empty, so a plain remove cannot clear it out of the
         // way.
         fs::create_directories(lock / "keep");
       }},
      {"moved away, a link in its place",
       [](const fs::path& lock) {
         fs::rename(lock, lock.parent_path() / "elsewhere");
         // The link leads to the moved file, so opening the old name still reaches the file that
         // the game holds.
         fs::create_symlink(lock.parent_path() / "elsewhere", lock);
       }},
  };
  for (const auto& c : cases) {
    test::InstancesEnv env;
    const Instance running = make_installed(env);
    const fs::path folder = env.root() / running.id;
    // Taken through take_run_lock and not as a bare lock on the file, as in the test above: this
    // is the one that must outlast the loss of the file's name. `game` has to stay alive until the
    // end of the case, since its release would free the folder.
    auto game = take_run_lock(folder);  // what the launch hands to the game's process
    ASSERT_TRUE(game) << game.error().message();
    c.tamper(folder / ".game.lock");

    auto refused = test::delete_by_text(env.app, env.state, running.id, true);
    ASSERT_FALSE(refused.ok()) << c.what;
    // The text must be the one for a running game. The refusal about something standing in the
    // lock's place would tell the user to remove it, which is wrong advice while a game runs.
    EXPECT_EQ(refused.error(),
              "No se puede eliminar la carpeta de esta instancia mientras el juego está en "
              "ejecución. Cierra el juego y vuelve a intentarlo.")
        << c.what;
    EXPECT_TRUE(fs::exists(folder / "instance.json")) << c.what;
    // Launching and deleting must agree on whether a game runs: while the first lock is held, a
    // second one is not given either.
    EXPECT_FALSE(take_run_lock(folder)) << c.what << ": a second launch would start";
  }
}

// Without its run lock the folder is never removed: what stands in the lock file's place is named,
// and the user is told what to do (no game holds the folder, so closing one is no advice).
TEST(DeleteInstance, AFolderWhoseLockCannotBeTakenIsKept) {
  // Each expected text is this beginning, then what was found, then the advice, as in "... hay una
  // carpeta. Quita eso ...".
  const std::string refused =
      "No se puede eliminar la carpeta de esta instancia: en el lugar de su bloqueo "
      "de ejecución (.game.lock) hay ";
  const std::string advice = ". Quita eso de la carpeta de la instancia y vuelve a intentarlo.";
  const struct {
    const char* what;
    void (*plant)(const fs::path& lock);
    std::string error;
  } cases[] = {
      {"a folder", [](const fs::path& lock) { fs::create_directories(lock / "keep"); },
       refused + "una carpeta" + advice},
      {"a dangling link", [](const fs::path& lock) { fs::create_symlink(lock.parent_path() / "gone", lock); },
       refused + "un enlace" + advice},
      {"a FIFO", [](const fs::path& lock) { test::make_fifo(lock); },
       refused + "algo que no es un archivo normal" + advice},
  };
  for (const auto& c : cases) {
    test::InstancesEnv env;
    const Instance instance = make_installed(env);
    const fs::path folder = env.root() / instance.id;
    c.plant(folder / ".game.lock");
    // Opening a FIFO for reading blocks until a writer comes, and none ever does here, so the
    // deletion runs under a guard that is told which path could hold it up.
    auto result = test::without_waiting_on(
        folder / ".game.lock", [&] { return test::delete_by_text(env.app, env.state, instance.id, true); });
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what;
    EXPECT_TRUE(fs::exists(folder / "instance.json")) << c.what;
    // symlink_status looks at the link itself. A plain exists() follows it, and would answer false
    // for the dangling link even though it is still there.
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder / ".game.lock"))) << c.what;
  }
}

// The folder leaves the instances in one rename before its files go, and what a removal left
// behind (its process was killed) goes at the next one.
TEST(DeleteInstance, TheFolderLeavesInOneStepAndLeftoversGoLater) {
  test::InstancesEnv env;
  const Instance first = make_installed(env);
  // Stands for an earlier removal that had already moved its folder into `.removed` but never got
  // to delete the files.
  const fs::path leftover = env.root() / ".removed" / "killed-removal";
  test::write_file(leftover / "saves" / "world" / "level.dat", "x");

  auto deleted = test::delete_by_text(env.app, env.state, first.id, true);
  ASSERT_TRUE(deleted.ok()) << deleted.error();
  // `.removed` lies among the instance folders but must not be listed as one: the list is empty
  // while that folder still exists.
  ASSERT_TRUE(deleted->empty());
  EXPECT_FALSE(fs::exists(env.root() / first.id));
  EXPECT_FALSE(fs::exists(leftover));
  // Only the content goes and the folder itself stays; is_empty() would throw if it did not exist.
  EXPECT_TRUE(fs::is_empty(env.root() / ".removed"));
}

// `.removed` is the launcher's own name. What else stands there (a file, a FIFO, a link to a
// folder elsewhere, whose files a sweep would take) is removed and the deletion goes on: what the
// link leads to stays whole. What cannot be removed is named in the refusal.
TEST(DeleteInstance, WhatBlocksTheRemovedFolderIsRemovedOrNamed) {
  const struct {
    const char* what;
    void (*plant)(const fs::path& removed, const fs::path& outside);
  } cases[] = {
      {"a file", [](const fs::path& removed, const fs::path&) { test::write_file(removed, "not a folder"); }},
      {"a FIFO", [](const fs::path& removed, const fs::path&) { test::make_fifo(removed); }},
      {"a link",
       [](const fs::path& removed, const fs::path& to) { fs::create_directory_symlink(to, removed); }},
  };
  for (const auto& c : cases) {
    test::InstancesEnv env;
    const Instance instance = make_installed(env);
    // Outside the instances folder, with one file that must survive. Only the link case leads
    // there, but the checks run for all.
    const fs::path outside = env.dir / "outside";
    test::write_file(outside / "keep.txt", "mine");
    c.plant(env.root() / ".removed", outside);
    auto deleted = test::without_waiting_on(
        env.root() / ".removed", [&] { return test::delete_by_text(env.app, env.state, instance.id, true); });
    // One text for both outcomes, so a refused deletion shows its reason in the failure.
    EXPECT_EQ(deleted.ok() ? "listed " + std::to_string(deleted->size()) : deleted.error(), "listed 0")
        << c.what;
    EXPECT_FALSE(fs::exists(env.root() / instance.id)) << c.what;
    // Asked without following links: a link to a folder left in place would pass a plain
    // is_directory(), but not this.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(env.root() / ".removed"))) << c.what;
    EXPECT_EQ(test::read_text(outside / "keep.txt"), "mine") << c.what;
    // Still exactly one entry: nothing was taken out through the link, and the instance's folder
    // was not moved in through it either.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1) << c.what;
  }

  test::InstancesEnv env;
  const Instance instance = make_installed(env);
  const fs::path removed = env.root() / ".removed";
  test::write_file(removed, "not a folder");
  // The mark keeps the file from being removed even by root, which permissions alone would not do.
  // Skipping leaves the test here, after the cases above have already been checked.
  if (!test::mark_immutable(removed, true)) GTEST_SKIP() << "the test's file system has no immutable mark";
  auto refused = test::delete_by_text(env.app, env.state, instance.id, true);
  // Taken off before the checks, so that the file can be removed again whatever they find.
  test::mark_immutable(removed, false);
  EXPECT_EQ(refused ? "deleted" : refused.error(),
            "No se pudo eliminar la carpeta de la instancia: no se pudo usar la carpeta " + removed.string() +
                ": permiso denegado");
  // The refusal came before the instance's folder was moved: its record is still at its usual
  // place.
  EXPECT_TRUE(fs::is_regular_file(env.root() / instance.id / "instance.json"));
}

// Fabric is the loader the instance already has, and it still loses the installed mark, whereas
// update_instance keeps the mark when given only the same loader.
TEST(SetInstanceLoader, AlwaysUnmarks) {
  test::InstancesEnv env;
  const Instance before = make_installed(env);
  // Takes the instance's folder directly, so no id is checked on the way. "recommended" ends as no
  // loader version here too.
  auto r = set_instance_loader(env.state, env.root() / before.id, Loader::Fabric, std::string("recommended"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->installed);
  EXPECT_FALSE(r->loader_version.has_value());
  EXPECT_EQ(r->version, before.version);
  // Forge is valid and "a b" is not. The pair is refused as a whole, and the reload below confirms
  // that the loader was not written on its own.
  EXPECT_EQ(set_instance_loader(env.state, env.root() / before.id, Loader::Forge, std::string("a b")).error(),
            "Versión de cargador de mods inválida.");
  EXPECT_EQ(load_instance(env.root() / before.id)->loader, Loader::Fabric);
}

// The instance is created without a picture, so an icon.png found after the refusals could only
// have come from one of them.
TEST(SetInstanceCustomIcon, Refusals) {
  test::InstancesEnv env;
  CreateInstancePayload p;
  p.name = "x";
  p.version = "1.20.1";
  auto created = create_instance_on_disk(env.app, env.state, p);
  ASSERT_TRUE(created.ok());
  // A folder whose name ends like an image's: the refusal has to look at what it is, not at the
  // extension.
  fs::create_directories(env.dir.path() / "dir.png");
  // 4 MB is 4 × 1024 × 1024 = 4,194,304 bytes, so this file is one byte over the limit.
  test::write_file(env.dir.path() / "big.png", std::string(4'194'305, 'x'));
  // PNG bytes under a .jpg name, which must be accepted: the content counts, not the extension.
  // Band 3 is the alpha, fully opaque, and the others form a gradient.
  test::write_file(env.dir.path() / "real.jpg", test::make_image("png", 300, 200, 4, [](int x, int y, int b) {
                     return b == 3 ? 255 : (x + y) % 256;
                   }));
  const std::string pick = "Selecciona una imagen PNG, JPG o WebP de hasta 4 MB.";
  EXPECT_EQ(
      test::set_custom_icon_by_text(env.app, env.state, created->id, (env.dir.path() / "dir.png").string())
          .error(),
      pick);
  EXPECT_EQ(
      test::set_custom_icon_by_text(env.app, env.state, created->id, (env.dir.path() / "big.png").string())
          .error(),
      pick);
  // A missing file gets the cause of the failed read and not the hint about formats and size.
  EXPECT_EQ(
      test::set_custom_icon_by_text(env.app, env.state, created->id, (env.dir.path() / "none.png").string())
          .error(),
      "No se pudo leer la imagen: el archivo o la carpeta no existe");
  EXPECT_FALSE(fs::exists(env.root() / created->id / "icon.png"));

  auto r =
      test::set_custom_icon_by_text(env.app, env.state, created->id, (env.dir.path() / "real.jpg").string());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->icon, "custom");
  ASSERT_TRUE(r->icon_data_url.has_value());
  // rfind with position 0 can only match at the very start, so this is a "starts with" check.
  EXPECT_EQ(r->icon_data_url->rfind("data:image/png;base64,", 0), 0u);
}

}  // namespace

}  // namespace edit_test
