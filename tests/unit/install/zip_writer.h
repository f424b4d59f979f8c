/*
 * write_zip turns a list of names and contents into an archive, making the parent folders first
 * and storing the entries in list order.
 */
#pragma once
// Builds small ZIP archives (jars) for tests with libarchive.
#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quarn::test {

// A name that ends in a slash makes a folder entry, and its content is then ignored.
struct ZipEntry {
  std::string name;
  std::string content;
};

// With `utf8_names` the names are stored as UTF-8 and flagged so, as jar tools write them.
inline void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries,
                      bool utf8_names = false) {
  std::filesystem::create_directories(path.parent_path());
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  if (utf8_names) archive_write_set_options(a, "zip:hdrcharset=UTF-8");
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) {
    // The writer has no owning object, so it is freed by hand before the exception leaves.
    archive_write_free(a);
    throw std::runtime_error("cannot create " + path.string());
  }
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    if (utf8_names)
      archive_entry_set_pathname_utf8(entry, e.name.c_str());
    else
      archive_entry_set_pathname(entry, e.name.c_str());
    bool dir = !e.name.empty() && e.name.back() == '/';
    archive_entry_set_filetype(entry, dir ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, dir ? 0755 : 0644);
    // The size belongs to the header, so it must be set before the header is written and the data
    // follows.
    archive_entry_set_size(entry, dir ? 0 : static_cast<la_int64_t>(e.content.size()));
    archive_write_header(a, entry);
    if (!dir && !e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing writes the ZIP central directory, without which readers could not list the entries.
  archive_write_close(a);
  archive_write_free(a);
}

}  // namespace quarn::test
