// The yardstick for the window benchmarks: a bare GTK window of the same
// size with a WebKitGTK view that loads one static page, drivable through
// WebDriver like the application's automation build.
//   verandel-bare-window PAGE.html
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

GtkWidget* g_window = nullptr;
WebKitWebView* g_view = nullptr;

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer) { return g_view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "verandel-bare-window");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), nullptr);
}

// WebDriver ends a session by closing the view.
void on_view_close(WebKitWebView*, gpointer) { gtk_widget_destroy(g_window); }

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* page = nullptr;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') page = argv[i];
  if (!page) {
    std::fprintf(stderr, "usage: %s PAGE.html\n", argv[0]);
    return 2;
  }
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);

  g_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(g_window), "Bare WebKitGTK window");
  gtk_window_set_default_size(GTK_WINDOW(g_window), 1280, 860);
  g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "is-controlled-by-automation", TRUE, nullptr));
  // Drawn as the application draws its page, in software, so that the
  // comparison measures what the application adds.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(g_view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(g_view, "close", G_CALLBACK(on_view_close), nullptr);
  gtk_container_add(GTK_CONTAINER(g_window), GTK_WIDGET(g_view));
  g_signal_connect(g_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GFile* file = g_file_new_for_commandline_arg(page);
  char* uri = g_file_get_uri(file);
  webkit_web_view_load_uri(g_view, uri);
  g_free(uri);
  g_object_unref(file);

  gtk_widget_show_all(g_window);
  gtk_main();
  return 0;
}
