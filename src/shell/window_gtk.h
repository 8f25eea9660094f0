#pragma once
// The one window "main" of the application: a web view on the embedded page,
// with the command bridge, shown until the user closes it.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "commands/context.h"
#include "commands/held.h"
#include "shell/shell_config.h"

namespace verandel {

class DesktopWindow {
 public:
  // Creates the window in `app`, its icon the theme's icon named by the
  // application id, and starts loading the page. `while_page_loads` runs on
  // the command thread once the page has begun to load, before any request
  // from it is answered.
  DesktopWindow(GtkApplication* app, const ShellConfig& config, Held& held,
                std::function<void(Context&)> while_page_loads);
  // Lets a command still running (a site slow to answer) end first: it holds
  // the workspace.
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  void present();
  // Brings the window forward on one of the page's views ("loyer", …): the
  // page receives it as a "verandel-show-view" event whose detail is the
  // view's name, once it has loaded.
  void show_view(std::string_view view);

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};

// True in the program built for WebKitWebDriver (verandel-desktop-webdriver).
bool is_automation_build();

// A French message box over the window (or alone), titled `window_title`,
// which the application keeps alive until the user closes it; `then` runs
// when it closes.
void show_message(GtkApplication* app, GtkWindow* parent, const std::string& window_title,
                  const std::string& title, const std::string& text, std::function<void()> then);

}  // namespace verandel
