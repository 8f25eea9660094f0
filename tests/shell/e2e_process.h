#pragma once
// Child processes for the end-to-end tests: the X server, the WebDriver
// service and the desktop program itself, each stopped by its own id.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace verandel::e2e {

// Changes to the inherited environment: a value sets, nullopt removes.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

class ChildProcess {
 public:
  // Starts `argv` in its own process group with standard output and error
  // sent to `output` (appended). `keep_fd`, when not -1, stays open in the child.
  ChildProcess(const std::vector<std::string>& argv, const EnvChanges& env,
               const std::filesystem::path& output, int keep_fd = -1);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The exit status, or nullopt when still running after `limit` (or killed
  // by a signal: -signal).
  std::optional<int> wait_for(std::chrono::milliseconds limit);
  // Asks the process group to end, then forces it.
  void stop();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A free TCP port on 127.0.0.1.
int free_loopback_port();

// `name` found in PATH, or empty.
std::string find_program(const std::string& name);

}  // namespace verandel::e2e
