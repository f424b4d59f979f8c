#pragma once
// The files the launcher keeps at the root of an instance folder. Only the launcher writes them:
// a modpack may write none of them, nor anything below one of their names.
#include <array>
#include <string_view>

namespace quarn::instances {

inline constexpr std::string_view kRecordFile = "instance.json";
inline constexpr std::string_view kLoaderProfileFile = "loader_profile.json";
inline constexpr std::string_view kIconFile = "icon.png";
inline constexpr std::string_view kModpackRecordFile = "quarn-modpack.json";
// The mark of a modpack whose files are not all in (unfinished_pack.h).
inline constexpr std::string_view kUnfinishedPackMarker = "quarn-modpack.unfinished";
// The files a modpack brings, listed until its game has been installed (unfinished_pack.h).
inline constexpr std::string_view kPackFilesRecord = "quarn-modpack.files.json";
// The run lock a running game holds (run_lock.h).
inline constexpr std::string_view kRunLockFile = ".game.lock";

inline constexpr std::array<std::string_view, 7> kLauncherFiles = {
    kRecordFile,           kLoaderProfileFile, kIconFile,   kModpackRecordFile,
    kUnfinishedPackMarker, kPackFilesRecord,   kRunLockFile};

}  // namespace quarn::instances
