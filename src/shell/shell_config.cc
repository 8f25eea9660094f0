/*
 * Builds and checks the configuration the window starts from, and does the text and size
 * calculations around it. build_on_config_thread runs a builder on a short-lived thread, passing
 * it a ConfigJob on the caller's stack and joining before the result is read. The other functions
 * keep no state: they turn kept settings and window sizes into text and back, test addresses, and
 * fit sizes to the screen.
 */
#include "shell/shell_config.h"

#include <algorithm>

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>

#include <nlohmann/json.hpp>

namespace verandel {
namespace {

constexpr const char* kBuildFailed = "generated configuration failed during its creation: ";

struct ConfigJob {
  const std::function<Result<ShellConfig>()>* build;
  std::optional<Result<ShellConfig>> result;
};

void* run_config_job(void* raw) {
  auto* job = static_cast<ConfigJob*>(raw);
  // Linux allows a thread name 15 characters and a terminator; this one has exactly 15.
  pthread_setname_np(pthread_self(), kConfigThreadName);
  // An exception leaving a thread's start function would end the whole process, so it is turned
  // into an error result here.
  try {
    job->result.emplace((*job->build)());
  } catch (const std::exception& e) {
    job->result.emplace(fail(std::string(kBuildFailed) + e.what()));
  } catch (...) {
    job->result.emplace(fail(std::string(kBuildFailed) + "unknown failure"));
  }
  return nullptr;
}

std::string thread_error(int code) {
  return std::string("unable to create thread with 8MiB stack: ") + std::strerror(code);
}

}  // namespace

Result<ShellConfig> build_shell_config(std::span<const EmbeddedAsset> assets) {
  const EmbeddedAsset* page = find_asset(assets, "/");
  if (page == nullptr || page->key != "/index.html") {
    return fail("la page /index.html manque dans le programme");
  }
  for (const EmbeddedAsset& asset : assets) {
    // Decompressed only as a check and then dropped: a damaged file is reported here rather than
    // first at a page request.
    Result<std::string> bytes = decompress_asset(asset);
    if (!bytes) return fail(bytes.error());
  }
  ShellConfig config;
  config.assets = assets;
  return config;
}

Result<ShellConfig> build_on_config_thread(const std::function<Result<ShellConfig>()>& build) {
  pthread_attr_t attr;
  if (int code = pthread_attr_init(&attr)) return fail(thread_error(code));
  int code = pthread_attr_setstacksize(&attr, kConfigThreadStackBytes);
  ConfigJob job{&build, std::nullopt};
  pthread_t thread;
  if (code == 0) code = pthread_create(&thread, &attr, run_config_job, &job);
  pthread_attr_destroy(&attr);
  if (code != 0) return fail(thread_error(code));
  // The thread writes into `job` on this stack, so it must have ended before the result is read or
  // this frame is left.
  pthread_join(thread, nullptr);
  if (!job.result->ok()) {
    const std::string& why = job.result->error();
    // A caught exception already carries the prefix; an error that `build` returned itself gets it
    // below.
    if (why.rfind(kBuildFailed, 0) == 0) return std::move(*job.result);
    return fail(kBuildFailed + why);
  }
  return std::move(*job.result);
}

ShellSettings read_shell_settings(std::string_view text) {
  // With exceptions off, unreadable text parses to a discarded value, which is not an object and
  // so gives the defaults.
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  ShellSettings settings;
  if (!value.is_object()) return settings;
  if (auto day = value.find("last_notice_day"); day != value.end() && day->is_string()) {
    settings.last_notice_day = day->get<std::string>();
  }
  return settings;
}

std::string write_shell_settings(const ShellSettings& settings) {
  return nlohmann::json{{"last_notice_day", settings.last_notice_day}}.dump(2) + "\n";
}

bool is_page_address(const ShellConfig& config, std::string_view uri) {
  std::string origin = config.scheme + "://" + config.host;
  if (uri.substr(0, origin.size()) != origin) return false;
  std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

WindowSize minimum_size(const WindowSettings& settings, WindowSize work_area) {
  WindowSize min{settings.min_width, settings.min_height};
  if (work_area.width > 0) min.width = std::min(min.width, work_area.width);
  if (work_area.height > 0) min.height = std::min(min.height, work_area.height);
  return min;
}

WindowSize opening_size(const WindowSettings& settings, std::optional<WindowSize> remembered,
                        WindowSize work_area) {
  WindowSize size = remembered.value_or(WindowSize{settings.width, settings.height});
  const WindowSize min = minimum_size(settings, work_area);
  // The minimum is applied before the work area, which it never exceeds: a remembered 3000 × 400
  // on a 1920 × 1050 area becomes 3000 × 540, then 1920 × 540.
  size.width = std::max(size.width, min.width);
  size.height = std::max(size.height, min.height);
  if (work_area.width > 0) size.width = std::min(size.width, work_area.width);
  if (work_area.height > 0) size.height = std::min(size.height, work_area.height);
  return size;
}

std::optional<WindowSize> parse_window_size(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  const auto x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto whole = [](std::string_view digits) -> std::optional<int> {
    // Six digits at most keep the sum below within an int; the range is checked once the number is
    // whole.
    if (digits.empty() || digits.size() > 6) return std::nullopt;
    int value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (value < 100 || value > 100000) return std::nullopt;
    return value;
  };
  const auto width = whole(text.substr(0, x));
  const auto height = whole(text.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return WindowSize{*width, *height};
}

std::string window_size_text(WindowSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

}  // namespace verandel
