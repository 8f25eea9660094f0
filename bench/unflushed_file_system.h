/*
 * Sends its calls on to the system file system and changes what reaches it in two ways: both write
 * calls pass false as their last argument, whatever the caller asked for, and a directory sync
 * returns at once.
 */
#pragma once
// The real file system with the flushes to stable storage left out, to
// measure a save without the disk's own latency.
#include "store/file_system.h"

namespace verandel::bench {

class UnflushedFileSystem final : public FileSystem {
 public:
  using FileSystem::read_file;
  // Overriding one read_file would hide any other overload of that name in the base class; the
  // using-declaration above keeps them callable on this type.
  Result<std::string> read_file(const std::filesystem::path& p, std::size_t max_size) override {
    return real().read_file(p, max_size);
  }
  Status create_directories(const std::filesystem::path& p) override {
    return real().create_directories(p);
  }
  Status write_file(const std::filesystem::path& p, std::string_view bytes,
                    std::optional<unsigned> mode, bool) override {
    return real().write_file(p, bytes, mode, false);
  }
  Status write_new_file(const std::filesystem::path& p, std::string_view bytes, unsigned mode,
                        bool) override {
    return real().write_new_file(p, bytes, mode, false);
  }
  Status rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return real().rename(from, to);
  }
  // The path is ignored, so a directory that does not exist goes unnoticed here.
  Status sync_directory(const std::filesystem::path&) override { return {}; }
  bool exists(const std::filesystem::path& p) override { return real().exists(p); }
  Result<std::vector<ListedFile>> list_files(const std::filesystem::path& dir) override {
    return real().list_files(dir);
  }
  Status remove_file(const std::filesystem::path& p) override { return real().remove_file(p); }

 private:
  static FileSystem& real() { return system_file_system(); }
};

}  // namespace verandel::bench
