#pragma once
// Known causes of a game that ended badly, told from its last lines.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarn::launch {

struct GameCrash {
  std::string error_type;  // "OUT_OF_MEMORY", …
  std::string title;
  std::string solution;
  std::optional<std::string> missing_mod;  // one of the lines, whole, when the cause names one
};

// The first known cause (in a fixed order of priority) found in `lines`, oldest line first.
std::optional<GameCrash> analyze_crash(const std::vector<std::string>& lines);

// The "game-crash" payload.
nlohmann::ordered_json game_crash_payload(const std::string& instance_id, const GameCrash& crash);

}  // namespace quarn::launch
