#pragma once
// The tiny game of the launch tests (tests/fixtures/fake_game/FakeGame.java), compiled with the
// machine's javac into a client jar, and a Java executable that runs it.
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quarn::test {

// The client jar holding FakeGame, built once per test program; nothing when javac or jar is
// missing (the tests skip then).
std::optional<std::filesystem::path> fake_game_jar();

// The machine's java executable with links resolved (so its runtime's release file is found),
// or nothing.
std::optional<std::filesystem::path> real_java();

// A version profile whose main class is FakeGame and whose arguments carry the player's name and
// access token, for version `id`.
nlohmann::json fake_game_profile(const std::string& id, int java_major = 17);

// Writes the profile and the client jar as an installation leaves them under `data_dir`.
void install_fake_game(const std::filesystem::path& data_dir, const std::string& id);

}  // namespace quarn::test
