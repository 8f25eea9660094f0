#pragma once
// One running copy per data directory, so that two windows never write the
// same state.json. The first copy listens on a unix socket in a directory
// only its user can enter ($XDG_RUNTIME_DIR/verandel-desktop, else
// /tmp/verandel-desktop-<uid>, both 0700); a later copy of the same user
// asks it to bring its window forward and leaves. Nothing another user does
// to the socket's name or directory keeps the program from starting: a name
// that does not answer as this user is replaced, a directory that is not
// this user's own is not used.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "store/result.h"

namespace verandel {

// "verandel-desktop-<uid>-<16 hex digits of the directory's hash>".
std::string instance_socket_name(uid_t uid, const std::filesystem::path& data_dir);

// Where the socket for a data directory lives (reads the environment only).
std::filesystem::path instance_socket_path(uid_t uid, const std::filesystem::path& data_dir);

class InstanceGuard {
 public:
  // Listens on `socket_path` for this copy; when a copy of the same user
  // already listens there, asks it to come forward and answers a guard whose
  // held() is false. Errors: "Instance unique : " followed by the system text.
  static Result<InstanceGuard> acquire(const std::filesystem::path& socket_path);

  InstanceGuard(InstanceGuard&& other) noexcept;
  InstanceGuard& operator=(InstanceGuard&& other) noexcept;
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard();

  bool held() const;
  // A descriptor that becomes readable when a request may be waiting, to
  // watch from the event loop.
  int fd() const;
  // Takes what is waiting without ever blocking: new connections from this
  // user are kept until they speak (a few at most, for a few seconds), and
  // true is answered when one asked to bring the window forward.
  bool take_request();

  struct Channel;

 private:
  explicit InstanceGuard(std::unique_ptr<Channel> channel);
  std::unique_ptr<Channel> channel_;
};

}  // namespace verandel
