#include "launch/launch.h"

#include <unistd.h>

#include <chrono>
#include <optional>

#include "auth/accounts.h"
#include "auth/token_refresh.h"
#include "base/build_info.h"
#include "base/log.h"
#include "base/utf8.h"
#include "install/platform_rules.h"
#include "instances/edit.h"
#include "instances/paths.h"
#include "instances/store.h"
#include "launch/command_line.h"
#include "launch/game_output.h"
#include "launch/instance_lock.h"
#include "launch/launch_profile.h"
#include "launch/monitor.h"
#include "launch/running_games.h"
#include "platform/process.h"

namespace quarn::launch {

namespace fs = std::filesystem;

namespace {

// Gives the table entry back unless the game started.
class Reservation {
 public:
  Reservation(RunningGames& table, std::string id, std::shared_ptr<GameProcess> game)
      : table_(table), id_(std::move(id)), game_(std::move(game)) {}
  ~Reservation() {
    if (!kept_) release_game(table_, id_, game_);
  }
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  const std::shared_ptr<GameProcess>& game() const { return game_; }
  void keep() { kept_ = true; }

 private:
  RunningGames& table_;
  std::string id_;
  std::shared_ptr<GameProcess> game_;
  bool kept_ = false;
};

Result<PlayerIdentity> player_identity(framework::AppHandle& app, const std::string& account_id) {
  QUARN_TRY(const auth::Account account, auth::find_account(app, account_id));
  PlayerIdentity player{account.username, undashed_id(account.id), "0", "legacy"};
  if (account.kind == auth::AccountKind::Microsoft) {
    QUARN_TRY(player.access_token, auth::ensure_minecraft_token(app, account.id));
    player.user_type = "msa";
  }
  return player;
}

// The executable the probe ran: a bare name from PATH, a relative path from the launcher's own
// folder (not from the instance folder the game starts in).
fs::path program_path(const std::string& java) {
  if (java.find('/') == std::string::npos)
    if (auto found = platform::find_in_path(java)) return *found;
  const fs::path path(java);
  return path.is_relative() ? fs::absolute(path) : path;
}

// Java reads its own path, its working folder and its arguments as text: bytes there that are not
// UTF-8 would reach it as U+FFFD, naming another file or none, and the game would not start.
constexpr const char* kDataFolderNotText =
    "No se puede iniciar el juego: la ruta de la carpeta de datos no es texto UTF-8 válido, y Java no "
    "encontraría en ella los archivos del juego. Elige otra carpeta de datos con XDG_DATA_HOME.";

// Java splits the class path, the natives' path and the module path at ':', and every one of them
// names files under the data folder: from a folder whose path holds ':' Java would be handed pieces
// of paths that name nothing, and would not find the game.
constexpr const char* kDataFolderSplitByJava =
    "No se puede iniciar el juego: la ruta de la carpeta de datos contiene «:», que Java toma como "
    "separador entre rutas, y no encontraría los archivos del juego. Elige otra carpeta de datos con "
    "XDG_DATA_HOME.";

Result<void> check_handed_as_text(const platform::SpawnRequest& request) {
  const std::string refused = "No se puede iniciar el juego: ";
  if (!is_valid_utf8(request.program.native()))
    return fail(refused + "la ruta de Java «" + utf8_lossy(request.program.native()) +
                "» no es texto UTF-8 válido. Elige otra instalación de Java.");
  if (!is_valid_utf8(request.working_dir.native()))
    return fail(refused + "la ruta de la carpeta de la instancia «" +
                utf8_lossy(request.working_dir.native()) + "» no es texto UTF-8 válido.");
  // The argument itself is not shown: it may carry the account's access token.
  for (const std::string& arg : request.args)
    if (!is_valid_utf8(arg)) return fail(refused + "uno de los argumentos de Java no es texto UTF-8 válido.");
  return {};
}

// Why an instance is not in its place: a link there, else `gone` (a deletion took it or is taking it).
std::string not_in_place(const fs::path& dir, const char* gone) {
  return instances::instance_folder_is_link(dir) ? instances::linked_instance_refusal(dir, kCannotStart)
                                                 : std::string(gone);
}

void record_time_of_play(framework::AppHandle& app, instances::InstanceState& instances,
                         const instances::InstanceId& id) {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  auto saved =
      instances::modify_instance(app, instances, id, [now](instances::Instance& record) -> Result<void> {
        record.last_played = now;
        return {};
      });
  if (!saved) log_ignored_error("lastPlayed", saved.error());
}

// The start of a prepared game in its reserved entry: the process with the run lock handed down,
// its pipes, the time of play, and the hand-over to the output readers and the monitor.
Result<void> start_game(framework::AppHandle& app, LauncherState& state, instances::InstanceState& instances,
                        const instances::InstanceId& instance_id, Reservation& reservation,
                        PreparedLaunch prepared) {
  const std::string& id = instance_id.text();
  prepared.request.inherited_fds = prepared.run_lock.fds();
  auto spawned = state.spawner->spawn(prepared.request);
  if (!spawned) return fail("No se pudo ejecutar Java ('" + prepared.java_path + "'): " + spawned.error());
  std::unique_ptr<platform::SpawnedProcess> process = std::move(spawned).value();
  std::optional<platform::ReadPipe> out = process->take_stdout();
  std::optional<platform::ReadPipe> err = process->take_stderr();
  if (!out || !err) {
    // The launch already failed; a child that cannot be ended or reaped as well is only reported.
    if (auto killed = process->kill_group(); !killed) log_ignored_error("Java no detenido", killed.error());
    if (auto reaped = process->exit_status(); !reaped) log_ignored_error("Java no recogido", reaped.error());
    return fail(!out ? "No se pudo capturar la salida estándar (stdout) de Minecraft."
                     : "No se pudo capturar la salida de error (stderr) de Minecraft.");
  }

  record_time_of_play(app, instances, instance_id);

  const std::shared_ptr<GameProcess>& handle = reservation.game();
  {
    std::lock_guard guard(handle->lock);
    handle->process = std::move(process);
  }
  handle->started = true;
  reservation.keep();

  const instances::Instance& instance = prepared.instance;
  auto secrets = std::make_shared<const SessionSecrets>(
      prepared.access_token == "0" ? SessionSecrets{} : SessionSecrets{prepared.access_token});
  auto recent = std::make_shared<RecentLines>();
  emit_game_log(app, id, "INFO",
                first_log_line(instance.name, instance.version, instances::loader_name(instance.loader),
                               prepared.java_major, prepared.memory_mb));

  const OutputReader reader{&app, id, recent, secrets};
  auto watch = std::make_shared<GameWatch>();
  watch->app = &app;
  watch->instance_id = id;
  watch->readers = GameOutputReaders(reader, std::move(*out), std::move(*err));
  watch->game = handle;
  watch->table = state.running_games;
  watch->recent = recent;
  watch->started_at = std::chrono::steady_clock::now();
  state.monitors->spawn([watch] { monitor_game_process(std::move(*watch)); });
  return {};
}

}  // namespace

Result<PreparedLaunch> prepare_launch(framework::AppHandle& app, const instances::InstanceId& instance_id,
                                      const LaunchConfig& config, const JavaLookup& java) {
  const fs::path data_dir = app.data_dir();
  if (data_dir.empty())
    return fail("No se pudo resolver app_data_dir: no se pudo determinar la carpeta de datos del usuario");
  if (!is_valid_utf8(data_dir.native())) return fail(kDataFolderNotText);
  if (data_dir.native().find(install::kClasspathSeparator) != std::string::npos)
    return fail(kDataFolderSplitByJava);
  QUARN_TRY(const fs::path dir, instances::instance_dir(app, instance_id, kCannotStart));
  const std::optional<instances::FolderIdentity> read_from = instances::folder_identity(dir);
  // An instance a deletion is taking away, or took, is told as such, not by what its reading met;
  // so is a link in its folder's place, which is not followed.
  Result<instances::Instance> record = instances::load_instance(dir);
  if (!record) return fail(instance_gone(dir) ? not_in_place(dir, kRecordGone) : record.error());
  instances::Instance instance = std::move(record).value();
  // The same across launcher processes: held here until the game's process has it. A deletion
  // may have taken the folder away (and another may stand at its path) before the lock was
  // taken; the game starts only in the folder its record was read from, and only while that
  // record is there (a deletion that emptied the folder in place and stopped took it first).
  QUARN_TRY(instances::RunLock run_lock, claim_instance_run_lock(dir));
  if (!read_from || !run_lock.is_folder(*read_from)) return fail(kFolderMoved);
  if (instance_gone(dir)) return fail(not_in_place(dir, kInstanceGone));
  QUARN_TRY(const PlayerIdentity player, player_identity(app, config.account_id));

  QUARN_TRY(const GameFiles files, locate_game_files(data_dir, instance.version));
  QUARN_TRY(const VersionProfile version_profile, read_version_profile(files.version_profile));
  QUARN_CHECK(check_client_jar(files.client_jar));

  QUARN_TRY(const ChosenJava chosen,
            choose_java(instance.java_path, config.java_path, required_java_major(version_profile), java));

  QUARN_TRY(const std::optional<VersionProfile> loader_profile, read_loader_profile(dir));
  const VersionProfile* loader = loader_profile ? &*loader_profile : nullptr;
  QUARN_TRY(const LaunchProfile profile,
            derive_launch_profile(version_profile, loader, files, instance.version, dir));
  const PlaceholderInputs named{player, instance.version, dir, files, profile, kAppVersion};
  const PlaceholderTable placeholders = fill_placeholders(named);
  const std::uint32_t memory_mb = launch_memory_mb(instance.memory_mb, config.ram_mb);

  GameCommandLine line = build_command_line({memory_mb, instance.jvm_args, &version_profile, loader,
                                             files.natives, profile.main_class, &placeholders});
  QUARN_CHECK(check_path_lists(line.jvm, named_paths(named)));
  PreparedLaunch prepared;
  prepared.request.program = program_path(chosen.path);
  prepared.request.args = std::move(line).joined();
  prepared.request.working_dir = dir;
  prepared.request.environment = game_environment(environ);
  QUARN_CHECK(check_handed_as_text(prepared.request));
  prepared.instance = std::move(instance);
  prepared.run_lock = std::move(run_lock);
  prepared.java_path = chosen.path;
  prepared.java_major = chosen.major_version;
  prepared.memory_mb = memory_mb;
  prepared.access_token = player.access_token;
  return prepared;
}

Result<void> launch_game(framework::AppHandle& app, LauncherState& state, instances::InstanceState& instances,
                         const LaunchConfig& config, const JavaLookup& java) {
  QUARN_TRY(const instances::InstanceId instance_id, instances::InstanceId::check(config.instance_id));
  // One hold of the table's lock both checks and claims the instance, so a second launch of it
  // is refused even while this one is still preparing.
  QUARN_TRY(auto game, reserve_game(*state.running_games, instance_id.text()));
  Reservation reservation(*state.running_games, instance_id.text(), std::move(game));
  QUARN_TRY(PreparedLaunch prepared, prepare_launch(app, instance_id, config, java));
  return start_game(app, state, instances, instance_id, reservation, std::move(prepared));
}

}  // namespace quarn::launch
