#include "shell/desktop_gtk.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "commands/held.h"
#include "shell/daily_notice.h"
#include "shell/shell_config.h"
#include "shell/window_gtk.h"
#include "store/data_dir_lock.h"
#include "store/persist.h"

namespace verandel {
namespace {

constexpr const char* kShowViewAction = "show-view";
constexpr const char* kDailyNoticeId = "daily";

struct Desktop {
  GtkApplication* app = nullptr;
  Held held{Workspace{}};
  std::optional<ShellConfig> config;
  std::optional<DataDirLock> lock;
  std::unique_ptr<DesktopWindow> window;
  bool started = false;
  int status = 0;
};

void fail_startup(Desktop& desktop, const std::string& line) {
  std::cerr << line << '\n';
  desktop.status = kStartupFailed;
  show_message(desktop.app, nullptr, kStartupFailedTitle, "Verandel Desktop ne peut pas s’ouvrir",
               line, nullptr);
}

// The notice is given on the window's loop, where the application lives.
struct NoticeJob {
  GApplication* app;
  DailyNotice notice;
};

gboolean send_notice(gpointer data) {
  std::unique_ptr<NoticeJob> job(static_cast<NoticeJob*>(data));
  GNotification* notification = g_notification_new(job->notice.title.c_str());
  g_notification_set_body(notification, job->notice.body.c_str());
  g_notification_set_default_action_and_target(
      notification, (std::string("app.") + kShowViewAction).c_str(), "s", job->notice.view.c_str());
  g_application_send_notification(job->app, kDailyNoticeId, notification);
  g_object_unref(notification);
  g_object_unref(job->app);
  return G_SOURCE_REMOVE;
}

// On the command thread, once the workspace is read: the day's notice, kept
// in the settings file so that it is given once a day.
void give_daily_notice(Desktop& desktop, Context& ctx) {
  const CalendarDate today = ctx.today().local;
  OverdueRents overdue;
  std::vector<DueItem> due;
  Status read = desktop.held.with_lock([&](Workspace& ws) {
    overdue = overdue_rents(ws.state, today);
    due = calendar_items_due(ws.state, today);
  });
  if (!read) return;
  const std::filesystem::path file = data_dir() / kShellSettingsFile;
  ShellSettings settings;
  if (ctx.fs.exists(file)) {
    if (Result<std::string> text = ctx.fs.read_file(file, 64 * 1024)) {
      settings = read_shell_settings(*text);
    }
  }
  std::optional<DailyNotice> notice = daily_notice(overdue, due, today, settings.last_notice_day);
  if (!notice) return;
  settings.last_notice_day = iso_date(today);
  // Nothing to keep it in, nowhere to say it: the notice waits for a day
  // when the settings can be written.
  if (!ctx.fs.write_file(file, write_shell_settings(settings), std::nullopt, false)) return;
  auto* job = new NoticeJob{G_APPLICATION(g_object_ref(desktop.app)), std::move(*notice)};
  g_main_context_invoke(nullptr, send_notice, job);
}

void start(Desktop& desktop) {
  if (desktop.started) return;
  desktop.started = true;
  // Another program (the bridge, or a window with no session bus to hand
  // over through) holding the data directory means two writers: this one
  // leaves before reading or saving anything.
  Result<DataDirLock> lock = lock_data_dir(data_dir());
  if (!lock) return fail_startup(desktop, lock.error());
  desktop.lock.emplace(std::move(*lock));
  Result<ShellConfig> config =
      build_on_config_thread([] { return build_shell_config(embedded_assets()); });
  if (!config) return fail_startup(desktop, config.error());
  desktop.config.emplace(std::move(*config));
  gtk_window_set_default_icon_name(desktop.config->identifier.c_str());
  // The state file is read while the web view's process starts: the page
  // can ask for nothing before the event loop runs.
  desktop.window = std::make_unique<DesktopWindow>(
      desktop.app, *desktop.config, desktop.held, [&desktop](Context& ctx) {
        // The workspace keeps the lock taken at start for as long as it lives.
        Status read = desktop.held.with_lock(
            [&desktop](Workspace& ws) { ws = open_workspace(std::move(*desktop.lock)); });
        (void)read;  // an unreadable file gives the default workspace; an exception poisons the lock
        give_daily_notice(desktop, ctx);
      });
}

void on_activate(GApplication*, gpointer data) {
  auto& desktop = *static_cast<Desktop*>(data);
  start(desktop);
  if (desktop.window) desktop.window->present();
}

void on_show_view(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto& desktop = *static_cast<Desktop*>(data);
  start(desktop);
  if (desktop.window) desktop.window->show_view(g_variant_get_string(parameter, nullptr));
}

// The program not yet installed finds its icon in the build's theme folder
// beside it; installed, the icon theme has it.
void add_build_icons() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return;
  const std::filesystem::path icons = self.parent_path() / "icons";
  if (std::filesystem::is_directory(icons / "hicolor", error)) {
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icons.c_str());
  }
}

}  // namespace

int run(int argc, char** argv) {
  g_set_prgname("verandel-desktop");
  g_set_application_name("Verandel Desktop");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "Verandel Desktop: aucun affichage graphique disponible (DISPLAY ou "
                 "WAYLAND_DISPLAY) : lancez Verandel Desktop depuis une session de bureau.\n";
    return kStartupFailed;
  }
  add_build_icons();
  Desktop desktop;
  // Driven by WebKitWebDriver, each start is its own, never handed over.
  const bool automation = is_automation_build();
  desktop.app = gtk_application_new(
      VERANDEL_APP_ID, automation ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS);
  GSimpleAction* show_view = g_simple_action_new(kShowViewAction, G_VARIANT_TYPE_STRING);
  g_signal_connect(show_view, "activate", G_CALLBACK(on_show_view), &desktop);
  g_action_map_add_action(G_ACTION_MAP(desktop.app), G_ACTION(show_view));
  g_object_unref(show_view);
  g_signal_connect(desktop.app, "activate", G_CALLBACK(on_activate), &desktop);
  // WebKitWebDriver starts the program with arguments of its own: the
  // automation build reads none.
  const int status = g_application_run(G_APPLICATION(desktop.app), automation ? 1 : argc, argv);
  // The window's command thread ends before the workspace goes.
  desktop.window.reset();
  g_object_unref(desktop.app);
  return status != 0 ? status : desktop.status;
}

}  // namespace verandel
