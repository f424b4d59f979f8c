#pragma once
// Whether the data folder can be handed on as it is and written, told before Qt starts and before
// anything is written: the window's web storage and the game's Java take its path only as text,
// and a window whose storage cannot be kept would lose the page's settings at every restart.
#include <filesystem>
#include <optional>
#include <string>

namespace quarn::app {

// The message for the user when the data folder's path is not UTF-8 text: the web engine would
// keep the page's storage, and Java would look for the game, in a folder whose name has U+FFFD in
// place of those bytes, which is another folder or none. The folder is named with U+FFFD.
std::optional<std::string> unusable_data_folder_message(const std::filesystem::path& data_dir);

// The message for the user when the data folder cannot be written: a part of its path is a file
// ("… no se puede usar la carpeta de datos «…»: «/x/f» es un archivo, no una carpeta. …") or a
// link whose target is gone ("… «/x/l» es un enlace que no lleva a ninguna parte (puede que su
// disco no esté montado). …"), or the folder, or the nearest one above it that exists, does not
// take writes ("… no se puede escribir en la carpeta de datos «…» («/mnt/ro»: el disco es de solo
// lectura). …"), also where access() would allow them: a folder of the kernel's (sysfs, proc,
// mqueue …, named), or any where a trial folder with a one-byte file in it cannot be made (told by
// the error). A full disk is not refused. All name XDG_DATA_HOME as the way out. The trial is made
// inside the data folder, never beside it: one that is still missing is made for it (with the
// folders above it that are missing too) and removed again, as are the trial's folder and file.
// A trial left by a start killed on the way, or by a power cut, is removed by the next start; one
// that a start running at the same moment holds is not.
std::optional<std::string> unwritable_data_folder_message(const std::filesystem::path& data_dir);

}  // namespace quarn::app
