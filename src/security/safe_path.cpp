#include "security/safe_path.h"

#include <array>
#include <string>

#include "base/ascii.h"

namespace quarn::security {

namespace {

constexpr std::array<std::string_view, 22> kReservedDeviceNames = {
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9",
};

bool is_reserved_device_name(std::string_view segment) {
  const std::string stem = ascii_lowercase(segment.substr(0, segment.find('.')));
  for (std::string_view name : kReservedDeviceNames)
    if (stem == name) return true;
  return false;
}

}  // namespace

Result<std::filesystem::path> safe_relative_path(std::string_view path) {
  const auto refuse = [&](std::string_view text) { return fail(std::string(text) + std::string(path)); };

  // Whole-text rules come before any segment rule.
  if (path.empty() || path.size() > kMaxRelativePathBytes || path.front() == '/')
    return refuse("Ruta relativa insegura rechazada: ");
  for (unsigned char c : path)
    if (c == '\\' || c == ':' || c < 0x20) return refuse("Ruta relativa insegura rechazada: ");

  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('/', start);
    const std::string_view segment =
        path.substr(start, end == std::string_view::npos ? path.npos : end - start);
    if (segment.empty() || segment == "." || segment == ".." || segment.back() == ' ' ||
        segment.back() == '.')
      return refuse("Segmento de ruta no permitido: ");
    if (is_reserved_device_name(segment)) return refuse("Nombre reservado de sistema rechazado: ");
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Made whole at once: joined one segment at a time, the path type splits everything before it
  // again, so a path 170 folders deep cost thousands of steps.
  const std::filesystem::path result{std::string(path)};

  // Belt and braces: whatever the path type made of the segments must still be plain names.
  if (result.empty() || result.has_root_path()) return refuse("Ruta normalizada inválida: ");
  for (const auto& part : result)
    if (part.native().empty() || part.native() == "." || part.native() == "..")
      return refuse("Ruta normalizada inválida: ");
  return result;
}

bool names_fit_disk(std::string_view path) {
  for (std::size_t start = 0;;) {
    const std::size_t end = path.find('/', start);
    if ((end == std::string_view::npos ? path.size() : end) - start > kMaxNameBytes) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::string_view name_kept_in_temporary(std::string_view name, std::size_t added) {
  const std::size_t room = added < kMaxNameBytes ? kMaxNameBytes - added : 0;
  if (name.size() <= room) return name;
  std::size_t cut = room;
  // A byte 10xxxxxx continues the character before it, which began at most three bytes earlier.
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80; ++back)
    --cut;
  return name.substr(0, cut);
}

}  // namespace quarn::security
