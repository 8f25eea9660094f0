#pragma once
// A file descriptor closed on every path, and whole reads and writes that go
// on after an interrupted system call. Errors are os_error_text's.
#include <string>
#include <string_view>

#include "store/result.h"

namespace verandel {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd();
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting the error a delayed write may surface here.
  int close();
  // Hands the descriptor over, no longer closing it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Writes every byte.
Status write_all(int fd, std::string_view bytes);

// Appends what is left to read, up to the end of the file or stream.
Status read_all(int fd, std::string& out);

}  // namespace verandel
