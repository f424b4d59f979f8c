#pragma once
// Where the scan looks for Java runtimes, in order, and how it turns what it finds into the
// list the rest of the program reads.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "java/java.h"

namespace quarn::java {

// The managed runtimes, newest first; each lives in runtimes/java-N.
inline constexpr std::uint32_t kManagedMajors[] = {21, 17, 8};

struct JavaSearch {
  std::filesystem::path runtimes;
  std::optional<std::string> java_home;  // JAVA_HOME, when it is set to UTF-8 text
  // Folders whose sub-folders are runtimes (one level deep only).
  std::vector<std::filesystem::path> system_folders;
  // Probed only when nothing else was found; a bare name is looked up in PATH.
  std::string last_resort = "java";
};

struct JavaCandidate {
  std::filesystem::path path;
  bool managed = false;
};

// The search of this machine: JAVA_HOME, /usr/lib/jvm, /usr/java, /opt/java and ~/.jdks.
JavaSearch default_java_search(std::filesystem::path runtimes);

// Every executable the search names, in the order found (duplicates included).
std::vector<JavaCandidate> gather_java_candidates(const JavaSearch& search);

// Probes each candidate once (runtimes reached twice through links count once) and sorts the
// result: highest major first, managed before system among equals, else in the order found.
JavaStatus scan_java(const JavaSearch& search);

std::string installation_label(std::uint32_t major, bool managed);

}  // namespace quarn::java
