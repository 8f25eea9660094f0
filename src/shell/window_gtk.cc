#include "shell/window_gtk.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/bridge_gtk.h"
#include "shell/desktop_files_gtk.h"
#include "shell/page_server_gtk.h"
#include "site/site_request.h"
#include "store/persist.h"
#include "store/text.h"

#include <fstream>
#include <iterator>

namespace verandel {
namespace {

#ifdef VERANDEL_ALLOW_AUTOMATION
constexpr bool kAutomation = true;
#else
constexpr bool kAutomation = false;
#endif

struct WindowParts {
  const ShellConfig& config;
  InstanceGuard& guard;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::optional<WindowSize> closing_size;  // the size when the user closed it
};

// The window's size of the last run, kept in the data directory.
std::filesystem::path window_size_file() { return data_dir() / "window-size"; }

std::optional<WindowSize> remembered_size() {
  std::ifstream in(window_size_file());
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parse_window_size(text);
}

void remember_size(WindowSize size) {
  std::ofstream out(window_size_file(), std::ios::trunc);
  if (out) out << window_size_text(size) << '\n';
}

// The work area of the screen the window opens on (the primary monitor's,
// else the first one's): the screen less the desktop's panels.
WindowSize work_area() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return {};
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.width, area.height};
}

void keep_size(WindowParts& parts) {
  if (gtk_window_is_maximized(GTK_WINDOW(parts.window))) return;
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(parts.window), &width, &height);
  parts.closing_size = WindowSize{width, height};
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  keep_size(*static_cast<WindowParts*>(data));
  return FALSE;
}

GdkPixbuf* solid_icon(const WindowSettings& settings) {
  GdkPixbuf* icon =
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, settings.icon_size, settings.icon_size);
  gdk_pixbuf_fill(icon, (settings.icon_rgb << 8) | 0xffu);
  return icon;
}

GtkWidget* create_window(const WindowSettings& settings) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, settings.label.c_str());
  gtk_window_set_role(GTK_WINDOW(window), settings.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
  const WindowSize area = work_area();
  const WindowSize size = opening_size(settings, remembered_size(), area);
  gtk_window_set_default_size(GTK_WINDOW(window), size.width, size.height);
  const WindowSize min = minimum_size(settings, area);
  GdkGeometry hints{};
  hints.min_width = min.width;
  hints.min_height = min.height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window), settings.resizable);
  GdkPixbuf* icon = solid_icon(settings);
  gtk_window_set_icon(GTK_WINDOW(window), icon);
  g_object_unref(icon);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  return window;
}

// The view stays on the embedded page: other addresses and new windows are
// refused before any request leaves.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  const auto& parts = *static_cast<WindowParts*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr &&
      is_page_address(parts.config, uri)) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_close(WebKitWebView*, gpointer data) {
  keep_size(*static_cast<WindowParts*>(data));
  gtk_widget_destroy(static_cast<WindowParts*>(data)->window);
  return TRUE;
}

WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<WindowParts*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto& parts = *static_cast<WindowParts*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, parts.config.product_name.c_str());
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), data);
}

// Nothing of the page is kept on disk: the page stores nothing of its own.
WebKitWebContext* create_context(const ShellConfig& config, CommandBridge& bridge,
                                 WindowParts& parts) {
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  register_page_scheme(context, config, bridge);
  // The engine's own controls (date fields, messages) speak French whatever
  // the process's locale.
  const gchar* languages[] = {"fr-FR", "fr", nullptr};
  webkit_web_context_set_preferred_languages(context, languages);
  if (kAutomation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &parts);
  }
  return context;
}

WebKitWebView* create_view(WebKitWebContext* context, const CommandBridge& bridge,
                           WindowParts& parts) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  install_bridge_script(manager, bridge);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager,
                                            "is-controlled-by-automation", kAutomation, nullptr));
  g_object_unref(manager);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // A page of forms and lists: drawn in software it shows its changes sooner
  // (no compositor frame to wait for) and needs no graphics driver.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &parts);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &parts);
  g_signal_connect(view, "close", G_CALLBACK(on_close), &parts);
  return view;
}

// A later copy for the same data directory asks this window to come forward.
gboolean on_instance_request(gint, GIOCondition, gpointer data) {
  const auto& parts = *static_cast<WindowParts*>(data);
  if (parts.guard.take_request()) gtk_window_present(GTK_WINDOW(parts.window));
  return G_SOURCE_CONTINUE;
}

}  // namespace

Status run_window(const ShellConfig& config, Held& held, InstanceGuard& guard,
                  const std::function<void()>& while_page_loads) {
  g_set_prgname("verandel-desktop");
  g_set_application_name(config.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    return fail("aucun affichage graphique disponible (DISPLAY ou WAYLAND_DISPLAY) : "
                "lancez Verandel Desktop depuis une session de bureau.");
  }
  HelperSiteLink site;
  GioDesktopLink desktop;
  Context ctx{held, site, system_file_system(), &desktop};
  CommandBridge bridge{ctx, {}, new_uuid()};
  WindowParts parts{config, guard};
  WebKitWebContext* context = create_context(config, bridge, parts);
  parts.window = create_window(config.window);
  g_signal_connect(parts.window, "delete-event", G_CALLBACK(on_delete), &parts);
  parts.view = create_view(context, bridge, parts);
  gtk_container_add(GTK_CONTAINER(parts.window), GTK_WIDGET(parts.view));
  guint watch = guard.held() ? g_unix_fd_add(guard.fd(), G_IO_IN, on_instance_request, &parts) : 0;
  webkit_web_view_load_uri(parts.view, config.start_url.c_str());
  gtk_widget_show_all(parts.window);
  gtk_widget_grab_focus(GTK_WIDGET(parts.view));
  // The web view's process takes a while to start: the workspace is read and
  // its first view written on the command thread meanwhile, before any of
  // the page's requests, while the window draws itself.
  run_on_command_thread(bridge, [while_page_loads](Context& ctx, PageChannel& channel) {
    while_page_loads();
    channel.prepare_first_view(ctx);
  });
  gtk_main();
  if (parts.closing_size) remember_size(*parts.closing_size);
  // A command still running (a site that is slow to answer) ends first: it
  // holds the workspace.
  bridge.commands.stop();
  if (watch != 0) g_source_remove(watch);
  g_object_unref(context);
  return Status::success();
}

}  // namespace verandel
