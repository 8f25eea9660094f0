/*
 * Puts the page in a GTK window and ties the web view to it from opening to close. DesktopWindow's
 * constructor makes the web context, the window and the view in that order, starts the load, then
 * hands the first work to the command thread. The handlers of window and view share one Parts
 * object, whose two widget pointers turn null once the window is destroyed. A view asked for early
 * waits in pending_view until the page has loaded. The size is noted when the user closes the
 * window and written by the destructor. show_message works without a DesktopWindow.
 */
#include "shell/window_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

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
// Fixed at compile time: create_context and create_view both read it, so a normal build neither
// accepts an automation session nor marks its view as controlled by one.
constexpr bool kAutomation = true;
#else
constexpr bool kAutomation = false;
#endif

}  // namespace

// The order of the members matters: ctx is built from site and desktop, and bridge from ctx, so
// they are constructed in that order and destroyed in reverse. The object sits on the heap, so the
// address handed to the signal handlers stays valid for as long as parts_ owns it.
struct DesktopWindow::Parts {
  const ShellConfig& config;
  HelperSiteLink site{};
  GioDesktopLink desktop{};
  Context ctx;
  CommandBridge bridge;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  bool loaded = false;
  std::string pending_view;
  std::optional<WindowSize> closing_size;  // the size when the user closed it

  Parts(const ShellConfig& config, Held& held)
      : config(config), ctx{held, site, system_file_system(), &desktop},
        bridge{ctx, {}, new_uuid()} {}
};

namespace {

using WindowParts = DesktopWindow::Parts;

// The window's size of the last run, kept in the data directory.
std::filesystem::path window_size_file() { return data_dir() / "window-size"; }

// A missing file, as on a first run, and a text that does not parse both give nothing;
// opening_size then takes the default size.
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
  // A display need not have a primary monitor (Wayland names none), so the first one stands in.
  // With no monitor at all, the 0 × 0 answered sets no limit.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.width, area.height};
}

void keep_size(WindowParts& parts) {
  // A maximized window's size is the screen's, not one the user chose. closing_size then stays
  // empty and the file keeps the size of an earlier run.
  if (gtk_window_is_maximized(GTK_WINDOW(parts.window))) return;
  int width = 0;
  int height = 0;
  // Asked while the window still exists; by the time the destructor writes the size, the window is
  // usually gone. GTK gives here a size fit to be passed back to gtk_window_set_default_size.
  gtk_window_get_size(GTK_WINDOW(parts.window), &width, &height);
  parts.closing_size = WindowSize{width, height};
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  keep_size(*static_cast<WindowParts*>(data));
  // FALSE lets GTK go on with its default, which destroys the window and so reaches the "destroy"
  // handler.
  return FALSE;
}


GtkWidget* create_window(GtkApplication* app, const ShellConfig& config) {
  const WindowSettings& settings = config.window;
  GtkWidget* window = gtk_application_window_new(app);
  gtk_widget_set_name(window, settings.label.c_str());
  gtk_window_set_role(GTK_WINDOW(window), settings.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
  // Both sizes are fitted to the same work area, so the minimum hint cannot exceed the opening
  // size. With the default settings on a 1024 × 500 area, the window opens at 1024 × 500 with a
  // minimum of 800 × 500.
  const WindowSize area = work_area();
  const WindowSize size = opening_size(settings, remembered_size(), area);
  gtk_window_set_default_size(GTK_WINDOW(window), size.width, size.height);
  const WindowSize min = minimum_size(settings, area);
  GdkGeometry hints{};
  hints.min_width = min.width;
  hints.min_height = min.height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window), settings.resizable);
  gtk_window_set_icon_name(GTK_WINDOW(window), config.identifier.c_str());
  return window;
}

// A view's name as the page knows it: lower-case letters and '_' only, so it
// goes into the script as it is.
bool is_view_name(std::string_view view) {
  return !view.empty() && view.size() <= 32 &&
         std::all_of(view.begin(), view.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

void send_view(WindowParts& parts) {
  // Called both when a view is asked for and when the load state changes, so whichever comes last
  // sends the event. Before the page has finished loading, its listener may not exist and the
  // event would be lost.
  if (!parts.loaded || parts.pending_view.empty()) return;
  const std::string script = "window.dispatchEvent(new CustomEvent('verandel-show-view', {detail: '" +
                             parts.pending_view + "'}));";
  // Cleared once the script is built, so a later reload does not show the same view again.
  parts.pending_view.clear();
  webkit_web_view_evaluate_javascript(parts.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& parts = *static_cast<WindowParts*>(data);
  // Turns false again when a new load starts, so a view asked for during a reload waits for its
  // end.
  parts.loaded = event == WEBKIT_LOAD_FINISHED;
  send_view(parts);
}

// The view stays on the embedded page: other addresses and new windows are
// refused before any request leaves.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  // A response decision is not a navigation decision, so it must leave before the cast below.
  // FALSE hands it to WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  const auto& parts = *static_cast<WindowParts*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The type is tested as well as the address: a new window is refused even for one of the page's
  // own addresses.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr &&
      is_page_address(parts.config, uri)) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Without a widget to show it in, WebKit opens no new view for the page.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_close(WebKitWebView*, gpointer data) {
  auto& parts = *static_cast<WindowParts*>(data);
  if (parts.window == nullptr) return TRUE;
  // gtk_widget_destroy emits no "delete-event", so on_delete does not run on this path and the
  // size has to be noted here, before the window goes.
  keep_size(parts);
  gtk_widget_destroy(parts.window);
  return TRUE;
}

// Gives the session the view already in the window instead of a fresh one. WebKit requires it to
// have been created with "is-controlled-by-automation", which create_view sets.
WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<WindowParts*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto& parts = *static_cast<WindowParts*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, parts.config.product_name.c_str());
  // These numbers repeat the default of ShellConfig::version, "0.1.0", and have to change with it.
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
  // These three properties can be set only at construction, hence g_object_new with all of them at
  // once; the bridge script is already in the manager by then.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager,
                                            "is-controlled-by-automation", kAutomation, nullptr));
  // The view holds its own reference to the manager, so the one from its creation is given up.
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

}  // namespace

DesktopWindow::DesktopWindow(GtkApplication* app, const ShellConfig& config, Held& held,
                             std::function<void(Context&)> while_page_loads)
    : parts_(std::make_unique<Parts>(config, held)) {
  Parts& parts = *parts_;
  parts.context = create_context(config, parts.bridge, parts);
  parts.window = create_window(app, config);
  g_signal_connect(parts.window, "delete-event", G_CALLBACK(on_delete), &parts);
  parts.view = create_view(parts.context, parts.bridge, parts);
  // Connected before the load starts, so that its end cannot be missed; otherwise `loaded` would
  // stay false and a pending view would never be sent.
  g_signal_connect(parts.view, "load-changed", G_CALLBACK(on_load_changed), &parts);
  // The new view has only a floating reference; the container takes it over, so the view is
  // destroyed along with the window and is not released separately.
  gtk_container_add(GTK_CONTAINER(parts.window), GTK_WIDGET(parts.view));
  webkit_web_view_load_uri(parts.view, config.start_url.c_str());
  gtk_widget_show_all(parts.window);
  gtk_widget_grab_focus(GTK_WIDGET(parts.view));
  // The web view's process takes a while to start: the workspace is read and
  // its first view written on the command thread meanwhile, before any of
  // the page's requests, while the window draws itself.
  run_on_command_thread(parts.bridge, [while_page_loads = std::move(while_page_loads)](
                                          Context& ctx, PageChannel& channel) {
    // Must come before prepare_first_view, which works from the same Context once the workspace
    // has been read into it.
    while_page_loads(ctx);
    channel.prepare_first_view(ctx);
  });
  // Closed by the user: the window goes, and with it the application's run.
  g_signal_connect(parts.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto& parts = *static_cast<Parts*>(data);
                     // The view goes with its window, so both pointers are cleared. present,
                     // show_view, on_close and the destructor test them before touching a widget.
                     parts.window = nullptr;
                     parts.view = nullptr;
                   }),
                   &parts);
}

DesktopWindow::~DesktopWindow() {
  // Empty when the window was maximized or was not closed by the user or the page; the file is
  // then left as it is.
  if (parts_->closing_size) remember_size(*parts_->closing_size);
  // The command thread's work uses the Context and bridge inside Parts, so it is stopped before
  // anything here is taken down.
  parts_->bridge.commands.stop();
  // Still there when the program ends without the window having been closed. This runs the
  // "destroy" handler, which writes to Parts, so it has to happen while parts_ is alive.
  if (parts_->window != nullptr) gtk_widget_destroy(parts_->window);
  // Gives back the reference from create_context. The scheme's handler refers to the bridge in
  // Parts, which is freed only after this body ends.
  g_object_unref(parts_->context);
}

bool is_automation_build() { return kAutomation; }

void DesktopWindow::present() {
  if (parts_->window != nullptr) gtk_window_present(GTK_WINDOW(parts_->window));
}

void DesktopWindow::show_view(std::string_view view) {
  // After the window is closed, or for a name that does not fit the script, the request is dropped
  // and the window is not raised either.
  if (parts_->view == nullptr || !is_view_name(view)) return;
  // Only the latest request is kept: a second one made before the page has loaded replaces the
  // first.
  parts_->pending_view = std::string(view);
  send_view(*parts_);
  present();
}

void show_message(GtkApplication* app, GtkWindow* parent, const std::string& window_title,
                  const std::string& title, const std::string& text, std::function<void()> then) {
  // Returns at once, without a nested main loop. With a parent the dialog goes when the parent
  // does; without one it is modal. The "%s" keeps a percent sign in the text from being read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, parent != nullptr ? GTK_DIALOG_DESTROY_WITH_PARENT : GTK_DIALOG_MODAL,
      GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), window_title.c_str());
  // An application runs as long as it has windows, so the dialog keeps it going even when there is
  // no main window.
  gtk_window_set_application(GTK_WINDOW(dialog), app);
  auto* done = new std::function<void()>(std::move(then));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, gint, gpointer) {
        gtk_widget_destroy(GTK_WIDGET(dialog));
      }),
      nullptr, nullptr, GConnectFlags(0));
  // `then` hangs on "destroy" rather than "response", so it also runs when the dialog goes down
  // with its parent. The heap copy is deleted by the closure's own notify, after the handler is
  // disconnected; an empty `then` is allowed.
  g_signal_connect_data(
      dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* then = static_cast<std::function<void()>*>(data);
        if (*then) (*then)();
      }),
      done, +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
      GConnectFlags(0));
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace verandel
