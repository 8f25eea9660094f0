/*
 * Closes descriptors and carries whole transfers across partial system calls.
 */
#include "store/fd.h"

#include <unistd.h>

#include <cerrno>

#include "store/file_system.h"

namespace verandel {

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

int Fd::close() {
  const int rc = fd_ >= 0 ? ::close(fd_) : 0;
  // Cleared even when ::close fails, so the destructor cannot close a number the system may have
  // given out again.
  fd_ = -1;
  return rc;
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    // write may take fewer bytes than asked; the next turn sends the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status read_all(int fd, std::string& out) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return {};
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace verandel
