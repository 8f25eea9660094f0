#include "shell/shell_config.h"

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
  pthread_setname_np(pthread_self(), kConfigThreadName);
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
  pthread_join(thread, nullptr);
  if (!job.result->ok()) {
    const std::string& why = job.result->error();
    if (why.rfind(kBuildFailed, 0) == 0) return std::move(*job.result);
    return fail(kBuildFailed + why);
  }
  return std::move(*job.result);
}

ShellSettings read_shell_settings(std::string_view text) {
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

}  // namespace verandel
