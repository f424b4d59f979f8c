/*
 * Writes a list of ArchiveItem values to one archive file, in list order. The static helpers build
 * items with a fitting kind and mode, and write_archive() turns each into a libarchive header,
 * followed by data for files that have content. Names and link targets are not checked here, so a
 * test can describe unusual archives. A failure to open the file or add a header frees the
 * libarchive handles and throws std::runtime_error.
 */
#pragma once
// Builds tar.gz and ZIP archives for tests with libarchive (the test links it through the module
// under test): files with their modes, folders, symbolic and hard links.
#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarn::test {

// An aggregate: the helpers fill it by position, so the order name, content, kind, mode must stay
// in step with their brace lists.
struct ArchiveItem {
  enum class Kind { File, Folder, Symlink, Hardlink };
  std::string name;
  std::string content;  // a file's bytes, or a link's target
  Kind kind = Kind::File;
  unsigned mode = 0644;

  static ArchiveItem file(std::string name, std::string content, unsigned mode = 0644) {
    return {std::move(name), std::move(content), Kind::File, mode};
  }
  static ArchiveItem folder(std::string name) { return {std::move(name), {}, Kind::Folder, 0755}; }
  static ArchiveItem symlink(std::string name, std::string target) {
    return {std::move(name), std::move(target), Kind::Symlink, 0777};
  }
  static ArchiveItem hardlink(std::string name, std::string target) {
    return {std::move(name), std::move(target), Kind::Hardlink, 0644};
  }
};

// UstarGz writes names as raw bytes, which a pax archive cannot hold when they are not UTF-8.
enum class ArchiveFormat { TarGz, UstarGz, Tar, Zip };

// Creates missing parent folders and replaces a file already at `path`.
inline void write_archive(const std::filesystem::path& path, const std::vector<ArchiveItem>& items,
                          ArchiveFormat format = ArchiveFormat::TarGz) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  archive* a = archive_write_new();
  if (format == ArchiveFormat::Zip) {
    archive_write_set_format_zip(a);
    archive_write_set_options(a, "zip:compression=store");  // entry bytes stay readable in the file
  } else {
    // Restricted pax adds extended headers only to entries that need them, such as those with very
    // long names; the rest stay plain ustar.
    if (format == ArchiveFormat::UstarGz)
      archive_write_set_format_ustar(a);
    else
      archive_write_set_format_pax_restricted(a);
    // TarGz and UstarGz both pass here, and only Tar stays uncompressed. Format and filter have to
    // be chosen before the archive is opened.
    if (format != ArchiveFormat::Tar) archive_write_add_filter_gzip(a);
  }
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) {
    archive_write_free(a);
    throw std::runtime_error("cannot create " + path.string());
  }
  for (const auto& item : items) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_perm(entry, item.mode);
    switch (item.kind) {
      case ArchiveItem::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The size goes into the header, so it must be set before the header is written;
        // libarchive accepts no more data than it announces.
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
        break;
      case ArchiveItem::Kind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case ArchiveItem::Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, item.content.c_str());
        break;
      case ArchiveItem::Kind::Hardlink:
        // A hard link keeps the regular file type, and the target set next is what makes it a
        // link. It carries no data, so the target should be an earlier entry for extraction to
        // find it.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, item.content.c_str());
        break;
    }
    if (archive_write_header(a, entry) != ARCHIVE_OK) {
      // The text belongs to the archive handle, so it is copied before the handle is freed.
      // libarchive may have no text, hence the "?".
      const std::string why = archive_error_string(a) ? archive_error_string(a) : "?";
      archive_entry_free(entry);
      archive_write_free(a);
      throw std::runtime_error("cannot add " + item.name + ": " + why);
    }
    if (item.kind == ArchiveItem::Kind::File && !item.content.empty())
      archive_write_data(a, item.content.data(), item.content.size());
    archive_entry_free(entry);
  }
  // Closing writes the end of the archive, such as a ZIP's central directory; until then the file
  // is incomplete.
  archive_write_close(a);
  archive_write_free(a);
}

}  // namespace quarn::test
