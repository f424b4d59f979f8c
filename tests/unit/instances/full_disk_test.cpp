/*
 * Creates, renames and deletes an instance on a small disk that is first filled and then made
 * read-only, and compares the complete error texts. The three actions are lambdas that answer with
 * text, so each state of the disk has a table of actions and expected answers. The order is
 * essential: the instance they work on is made while there is still room, and the disk is filled
 * while it can still be written. Where the disk cannot be mounted, the test is skipped with the
 * reason.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "helpers.h"
#include "instances/create.h"
#include "instances/edit.h"
#include "instances/store.h"
#include "support/small_disk.h"

namespace full_disk_test {

using namespace quarn;
using namespace quarn::instances;
namespace fs = std::filesystem;

namespace {

// No name is set, and the creation still has to succeed with what is given here.
CreateInstancePayload payload() {
  CreateInstancePayload p;
  p.version = "1.20.1";
  p.loader = Loader::Fabric;
  return p;
}

// Accepts results of different types, a single instance or a list. Success becomes a fixed text,
// so a change that unexpectedly goes through shows up as a mismatch, and error() is only read
// after a failure.
std::string error_of(const auto& result) {
  return result.ok() ? "it went through" : result.error();
}

// The answers of a disk that is full, then read-only, name the cause in the user's words, as the
// system would never do.
TEST(FullDisk, TheAnswerTellsWhyInSpanish) {
  test::SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  // Built on the small disk's path, which puts the instances folder on that disk; the last check
  // reads the record from there.
  test::EventRecorder app(disk.path());
  InstanceState state;
  const auto made = create_instance_on_disk(app, state, payload());
  ASSERT_TRUE(made.ok()) << made.error();
  const InstanceId id = *InstanceId::check(made->id);
  const auto rename = [&] {
    UpdateInstancePayload change;
    change.id = made->id;
    change.name = "Otro nombre";
    return error_of(update_instance(app, state, id, change));
  };
  const auto create = [&] { return error_of(create_instance_on_disk(app, state, payload())); };
  // With false only instance.json is to be removed, so the refusal names that file and not the
  // folder.
  const auto forget = [&] { return error_of(delete_instance(app, state, id, false)); };
  struct Case {
    const char* what;
    std::function<std::string()> run;
    std::string expected;
  };

  ASSERT_TRUE(disk.fill());
  // Deleting is not tried yet: if it went through, the read-only cases would have no instance left
  // to rename. Both actions fail at the same step, the temporary file written for the record.
  const std::vector<Case> full = {
      {"rename", rename, "No se pudo escribir archivo temporal de instancia: no queda espacio en el disco"},
      {"create", create, "No se pudo escribir archivo temporal de instancia: no queda espacio en el disco"},
  };
  for (const auto& c : full) EXPECT_EQ(c.run(), c.expected) << "full disk: " << c.what;

  ASSERT_TRUE(disk.make_read_only());
  // Creation now stops earlier than on the full disk: even the mods folder cannot be made, so the
  // temporary file is never reached.
  const std::vector<Case> read_only = {
      {"rename", rename, "No se pudo escribir archivo temporal de instancia: el disco es de solo lectura"},
      {"create", create, "No se pudo crear subdirectorio mods: el disco es de solo lectura"},
      {"delete the record", forget, "No se pudo eliminar instance.json: el disco es de solo lectura"},
  };
  for (const auto& c : read_only) EXPECT_EQ(c.run(), c.expected) << "read-only disk: " << c.what;
  // After all the refusals the first record still loads, so no failed write damaged it, and
  // reading works on a read-only disk.
  EXPECT_EQ(error_of(load_instance(disk / "instances" / made->id)), "it went through");
}

}  // namespace

}  // namespace full_disk_test
