#pragma once
// What the program tells its window about itself: identity, the one window,
// the embedded page and what that page may reach. A constant, built once at
// start on a thread with a large stack.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/asset_table.h"
#include "store/result.h"

namespace verandel {

inline constexpr std::size_t kConfigThreadStackBytes = 8 * 1024 * 1024;
inline constexpr const char* kConfigThreadName = "build-genconfig";

struct WindowSettings {
  std::string label = "main";
  std::string title = "Verandel Desktop — Velisse";
  int width = 1280;
  int height = 860;
  int min_width = 800;
  int min_height = 540;
  bool resizable = true;
};

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// The size the window opens at: the remembered one, else the default, never
// larger than the screen's work area; the minimum is kept unless the work
// area is smaller still. A work area of 0 × 0 (unknown) limits nothing.
WindowSize opening_size(const WindowSettings& settings, std::optional<WindowSize> remembered,
                        WindowSize work_area);
// The smallest size the window may take on that work area.
WindowSize minimum_size(const WindowSettings& settings, WindowSize work_area);

// The remembered size as it is kept in its file: "1280x860". A text that is
// not two whole numbers from 100 to 100000 reads as nothing.
std::optional<WindowSize> parse_window_size(std::string_view text);
std::string window_size_text(WindowSize size);

struct ShellConfig {
  std::string product_name = "Verandel Desktop";
  std::string version = "0.1.0";
  std::string description = "Verandel Desktop — gestion locative locale + Velisse";
  // The application id: its D-Bus name, desktop entry, metainfo and icon.
  std::string identifier = VERANDEL_APP_ID;
  WindowSettings window;
  // The page is served under verandel://app/ only.
  std::string scheme = "verandel";
  std::string host = "app";
  std::string start_url = "verandel://app/";
  // Only the page's own script and style sheet; nothing inline, nothing remote;
  // requests only to the page's origin, where the bridge answers.
  std::string content_security_policy =
      "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
      "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
  std::span<const EmbeddedAsset> assets;
};

// The configuration around `assets`; fails when the page is missing or a
// file does not decompress to its recorded size.
Result<ShellConfig> build_shell_config(std::span<const EmbeddedAsset> assets);

// Runs `build` on a thread with an 8 MiB stack named kConfigThreadName and
// waits for it. Errors: "unable to create thread with 8MiB stack: <system
// error>", or "generated configuration failed during its creation: <why>"
// when `build` fails or throws.
Result<ShellConfig> build_on_config_thread(const std::function<Result<ShellConfig>()>& build);

// What the desktop program keeps between its runs, in kShellSettingsFile of
// the data directory, written only once there is something to keep: the day
// the daily notification was last given ("AAAA-MM-JJ").
struct ShellSettings {
  std::string last_notice_day;
  bool operator==(const ShellSettings&) const = default;
};

inline constexpr const char* kShellSettingsFile = "desktop.json";

// A settings file that does not read gives the defaults: they only say when
// to notify again.
ShellSettings read_shell_settings(std::string_view text);
std::string write_shell_settings(const ShellSettings& settings);

// True for the page's own addresses (verandel://app/...): the web view may
// go nowhere else.
bool is_page_address(const ShellConfig& config, std::string_view uri);

}  // namespace verandel
