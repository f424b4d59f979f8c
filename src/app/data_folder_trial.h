#pragma once
// The data folder check's trial (app/data_folder_check.h): a folder of its own is made in the data
// folder with a one-byte file in it, as the launcher will make and write them, and both are
// removed. Nothing is ever tried outside the data folder: where it is still missing, it is made
// for the trial, with the folders above it that are missing too (all on its own path, which the
// launcher makes at its first write anyway), and removed again after it.
//
// The trial's file is locked while the trial runs. A trial whose file can be locked, or whose
// folder is empty, is one that a start killed on the way (or a power cut) left there, and the next
// start removes it; one that another start running at the same moment holds is left alone.
#include <filesystem>

namespace quarn::app {

// What the trial answers when another start took away what it was working in: its own trial,
// taken for a leftover before its lock was had, or the data folder (or a folder above it) that
// the other start had made for its trial and removed. The check is then made again, from the top.
inline constexpr int kTrialTaken = -1;
// How often; each time every step made so far was let through, so after that many the folder is.
inline constexpr int kTrialAttempts = 16;

// The trial for the data folder `data_dir`, below `existing`, the nearest folder of its path that
// is there (itself when it is there): 0, the error of the first step refused, or kTrialTaken.
int data_folder_trial(const std::filesystem::path& existing, const std::filesystem::path& data_dir);

}  // namespace quarn::app
