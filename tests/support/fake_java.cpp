/*
 * Creates a shell script that poses as a Java runtime and logs its runs. Each run appends its
 * arguments to a file beside the script, and fake_java_calls() counts those lines.
 */
#include "support/fake_java.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quarn::test {

std::string fake_java_script(std::string_view spec_version) {
  const std::string v(spec_version);
  // Version "17" yields "java.specification.version = 17" and the banner openjdk version "17"
  // (fake). The banner follows the properties too, as it stands after the case.
  return "#!/bin/sh\n"
         "echo \"$*\" >> \"$0.calls\"\n"
         "case \"$1\" in\n"
         "  -XshowSettings:properties)\n"
         "    cat >&2 <<'EOF'\n"
         "Property settings:\n"
         "    file.separator = /\n"
         "    java.specification.name = Java Platform API Specification\n"
         "    java.specification.vendor = Oracle Corporation\n"
         "    java.specification.version = " +
         v +
         "\n"
         "    java.vm.name = Fake VM\n"
         "\n"
         "EOF\n"
         "    ;;\n"
         "esac\n"
         "echo 'openjdk version \"" +
         v + "\" (fake)' >&2\n" + "exit 0\n";
}

std::filesystem::path write_fake_java(const std::filesystem::path& home, std::string_view spec_version,
                                      const std::optional<std::string>& release_value) {
  std::filesystem::create_directories(home / "bin");
  const auto exe = home / "bin" / "java";
  {
    // The inner block closes the stream, so the script is complete before its path is answered. An
    // older .calls file is left alone, and its count goes on.
    std::ofstream out(exe, std::ios::binary | std::ios::trunc);
    out << fake_java_script(spec_version);
    if (!out) throw std::runtime_error("cannot write " + exe.string());
  }
  ::chmod(exe.c_str(), 0755);
  if (release_value) {
    std::ofstream release(home / "release", std::ios::binary | std::ios::trunc);
    release << "IMPLEMENTOR=\"Fake\"\nJAVA_VERSION=" << *release_value << "\nMODULES=\"java.base\"\n";
  }
  return exe;
}

int fake_java_calls(const std::filesystem::path& exe) {
  // Before the first run there is no log, so the loop reads nothing and the answer is 0.
  std::ifstream in(exe.string() + ".calls");
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

}  // namespace quarn::test
