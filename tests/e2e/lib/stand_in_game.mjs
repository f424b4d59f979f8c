// The stand-in game of the launch tests (tests/fixtures/fake_game/FakeGame.java) as an installed
// version of a data folder, and an instance that runs it logging at a steady rate. Shared by the
// end-to-end specs and the benchmarks.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const GAME_VERSION = 'fake-1';

/** Compiles the stand-in game into a client jar; resolves with its path and a way to remove it. */
export function buildStandInGame(sourceDir) {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'quarn-bench-game-'));
  execFileSync('javac', ['-d', path.join(dir, 'classes'), path.join(sourceDir, 'tests', 'fixtures', 'fake_game', 'FakeGame.java')]);
  execFileSync('jar', ['--create', '--file', path.join(dir, 'client.jar'), '-C', path.join(dir, 'classes'), '.']);
  return { jar: path.join(dir, 'client.jar'), remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// The version profile an installation would leave for the stand-in game.
const profile = {
  id: GAME_VERSION,
  type: 'release',
  mainClass: 'FakeGame',
  javaVersion: { majorVersion: 17 },
  assetIndex: { id: 'fake' },
  libraries: [],
  arguments: {
    jvm: ['-cp', '${classpath}'],
    game: ['--username', '${auth_player_name}', '--uuid', '${auth_uuid}', '--accessToken', '${auth_access_token}', '--gameDir', '${game_directory}'],
  },
};

/** Puts the game's version into the data folder `dataDir` as an installation leaves it. */
export function installStandInVersion(dataDir, jar) {
  const version = path.join(dataDir, 'minecraft_core', 'versions', GAME_VERSION);
  mkdirSync(version, { recursive: true });
  writeFileSync(path.join(version, `${GAME_VERSION}.json`), JSON.stringify(profile));
  copyFileSync(jar, path.join(version, `${GAME_VERSION}.jar`));
}

/** The `create_instance` arguments of an instance of the game run with `jvmArgs`. */
export function standInInstance(name, jvmArgs, javaPath = null) {
  return {
    payload: { name, icon: 'block:stone', customIconPath: null, version: GAME_VERSION, loader: 'Vanilla', loaderVersion: null, memoryMb: 1024, javaPath, jvmArgs },
  };
}

/** Installs the game's version into `dataDir` and creates an instance of it logging `rate`
 * lines a second; answers the instance's id. `run(command, args)` runs a command on that folder. */
export function addLoggingInstance(dataDir, jar, run, rate) {
  installStandInVersion(dataDir, jar);
  return run('create_instance', standInInstance('Registro', `-Dfake.mode=pace -Dfake.rate=${rate}`)).id;
}
