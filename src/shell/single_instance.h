#pragma once
// One running copy per data directory, so that two windows never write the
// same state.json. The first copy holds an abstract unix socket named after
// the user and the data directory (nothing is created on disk); a later copy
// asks it to bring its window forward and leaves.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "store/result.h"

namespace verandel {

// "verandel-desktop-<uid>-<16 hex digits of the directory's hash>".
std::string instance_socket_name(uid_t uid, const std::filesystem::path& data_dir);

class InstanceGuard {
 public:
  // Holds `socket_name` for this copy; when another copy already holds it,
  // asks that copy to come forward and answers a guard whose held() is false.
  // Errors: "Instance unique : " followed by the system text.
  static Result<InstanceGuard> acquire(std::string_view socket_name);

  InstanceGuard(InstanceGuard&& other) noexcept;
  InstanceGuard& operator=(InstanceGuard&& other) noexcept;
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard();

  bool held() const { return fd_ >= 0; }
  // The listening socket (non-blocking), to watch from the event loop.
  int fd() const { return fd_; }
  // Takes one waiting request; true when it asks to bring the window forward.
  bool take_request() const;

 private:
  explicit InstanceGuard(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace verandel
