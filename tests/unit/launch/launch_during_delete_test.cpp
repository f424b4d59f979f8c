// A launch that meets the deletion of its instance is told that the instance is being deleted or
// is gone: never that it runs already while no game does, never an English cause.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "instances/create.h"
#include "instances/edit.h"
#include "instances/folder_removal.h"
#include "instances/instance_state.h"
#include "instances/paths.h"
#include "launch/instance_lock.h"
#include "launch/launch.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace launch_during_delete_test {

using namespace quarn;
namespace fs = std::filesystem;

namespace {

constexpr const char* kGone = "No se puede iniciar la instancia: se está eliminando o ya no existe.";
// The same, told where the record could not be read for the launch.
constexpr const char* kRecordGone =
    "No se pudo leer instance.json: la instancia se está eliminando o ya no existe.";
// What the launch answers once it has the lock in these tests, which have no account.
constexpr const char* kNoAccount = "La cuenta seleccionada no existe.";

struct Data {
  test::TempDir dir;
  test::EventRecorder app{dir.path()};
  instances::InstanceState state;

  instances::InstanceId create() {
    instances::CreateInstancePayload payload;
    payload.name = "Borrándose";
    payload.version = "1.20.1";
    auto created = instances::create_instance_on_disk(app, state, payload);
    EXPECT_TRUE(created) << created.error();
    return *instances::InstanceId::check(created->id);
  }
  fs::path folder(const instances::InstanceId& id) const { return dir / "instances" / id.text(); }

  // The launch's answer: its failure, or "" when it was prepared.
  std::string launch(const instances::InstanceId& id) {
    const launch::LaunchConfig config{id.text(), "00000000-0000-4000-8000-00000000000a", 1024, std::nullopt};
    auto prepared = launch::prepare_launch(app, id, config, launch::JavaLookup{});
    return prepared ? std::string() : prepared.error();
  }
};

}  // namespace

// At every step of a deletion, from the moment it holds the instance's lock, and once it is over,
// a launch hears that the instance is going or gone.
TEST(LaunchDuringDelete, ALaunchAtAnyStepOfADeletionHearsTheInstanceIsGoing) {
  Data data;
  const instances::InstanceId id = data.create();
  std::vector<std::string> heard;
  instances::RemovalSteps steps;
  steps.before_move = [&] { heard.push_back("locked: " + data.launch(id)); };
  steps.after_move = [&](const std::string&) { heard.push_back("moved: " + data.launch(id)); };
  steps.before_sweep = [&] { heard.push_back("let go: " + data.launch(id)); };
  ASSERT_TRUE(instances::remove_instance_folder(data.dir / "instances", data.folder(id), steps));
  heard.push_back("gone: " + data.launch(id));
  EXPECT_EQ(heard, (std::vector<std::string>{
                       std::string("locked: ") + kGone, std::string("moved: ") + kRecordGone,
                       std::string("let go: ") + kRecordGone, std::string("gone: ") + kRecordGone}));

  // Only the record deleted (or a deletion in place that stopped after it): gone as well.
  const instances::InstanceId kept = data.create();
  ASSERT_TRUE(instances::delete_instance(data.app, data.state, kept, false));
  EXPECT_EQ(data.launch(kept), kRecordGone);
  // A folder that is there with its record launches as far as the account.
  EXPECT_EQ(data.launch(data.create()), kNoAccount);
}

// Raced: each round a launch and a deletion of a fresh instance start together. Whichever comes
// first, the launch answers that the instance is going or gone, or gets as far as the account.
TEST(LaunchDuringDelete, ALaunchRacedAgainstADeletionNeverHearsItRunsAlready) {
  Data data;
  for (int round = 0; round < 30; ++round) {
    const instances::InstanceId id = data.create();
    std::latch start(2);
    std::string deletion;
    std::thread deleting([&] {
      start.arrive_and_wait();
      auto deleted = instances::delete_instance(data.app, data.state, id, true);
      deletion = deleted ? "" : deleted.error();
    });
    start.arrive_and_wait();
    const std::string heard = data.launch(id);
    deleting.join();
    EXPECT_TRUE(heard == kGone || heard == kRecordGone || heard == kNoAccount)
        << "round " << round << ": " << heard;
    // A deletion refused because the launch held the lock leaves the instance to the next round.
    EXPECT_TRUE(deletion.empty() || deletion == instances::kDeleteWhileRunning) << deletion;
  }
}

}  // namespace launch_during_delete_test
