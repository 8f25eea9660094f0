/*
 * Passes each call on to the system file system unless a test has armed a failure for that kind of
 * step. fail() arms one, the overrides ask should_fail() before doing any real work, and an
 * injected error therefore leaves the disk untouched. Reads, listings and existence checks are not
 * failed.
 */
#pragma once
// The real file system with injectable failures, for the fault tests.
#include <cerrno>
#include <functional>

#include "store/file_system.h"

namespace verandel::testing {

class FaultyFileSystem final : public FileSystem {
 public:
  enum class Step { kCreateDirectories, kWrite, kRename, kSyncDirectory, kRemove };

  // The next calls of `step` fail with `err` (every call when `times` < 0).
  void fail(Step step, int err = ENOSPC, int times = -1) {
    // Only one step is armed at a time; a second call replaces the first. With times 2, two
    // matching calls fail and the third goes through.
    step_ = step;
    err_ = err;
    times_ = times;
  }
  void heal() { times_ = 0; }
  // Called before each rename; lets a test observe the files mid-save.
  std::function<void(const std::filesystem::path&, const std::filesystem::path&)> before_rename;

  using FileSystem::read_file;
  Result<std::string> read_file(const std::filesystem::path& p, std::size_t max_size) override {
    // Counted before the real call, so failed reads count too.
    ++reads;
    return real().read_file(p, max_size);
  }
  // Files read so far.
  int reads = 0;
  Status create_directories(const std::filesystem::path& p) override {
    if (should_fail(Step::kCreateDirectories)) return injected();
    return real().create_directories(p);
  }
  Status write_file(const std::filesystem::path& p, std::string_view bytes,
                    std::optional<unsigned> mode, bool sync) override {
    // Shares kWrite, and so one countdown, with write_new_file.
    if (should_fail(Step::kWrite)) return injected();
    return real().write_file(p, bytes, mode, sync);
  }
  Status write_new_file(const std::filesystem::path& p, std::string_view bytes, unsigned mode,
                        bool sync) override {
    if (should_fail(Step::kWrite)) return injected();
    return real().write_new_file(p, bytes, mode, sync);
  }
  Status rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    // Runs before the fault check, so the hook also sees renames that are about to fail.
    if (before_rename) before_rename(from, to);
    if (should_fail(Step::kRename)) return injected();
    return real().rename(from, to);
  }
  Status sync_directory(const std::filesystem::path& p) override {
    if (should_fail(Step::kSyncDirectory)) return injected();
    return real().sync_directory(p);
  }
  bool exists(const std::filesystem::path& p) override { return real().exists(p); }
  Result<std::vector<ListedFile>> list_files(const std::filesystem::path& dir) override {
    return real().list_files(dir);
  }
  Status remove_file(const std::filesystem::path& p) override {
    if (should_fail(Step::kRemove)) return injected();
    return real().remove_file(p);
  }

 private:
  static FileSystem& real() { return system_file_system(); }
  bool should_fail(Step step) {
    // Calls of other steps don't use up the countdown, and a negative times_ is left as it is, so
    // it keeps failing until heal() or another fail().
    if (step != step_ || times_ == 0) return false;
    if (times_ > 0) --times_;
    return true;
  }
  Status injected() const { return Error{os_error_text(err_)}; }

  Step step_ = Step::kWrite;
  int err_ = 0;
  // Zero means nothing is armed, whatever step_ holds.
  int times_ = 0;
};

}  // namespace verandel::testing
