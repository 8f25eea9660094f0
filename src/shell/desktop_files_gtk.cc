#include "shell/desktop_files_gtk.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace verandel {
namespace {

std::string uri_of(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  std::string text = uri;
  g_free(uri);
  g_object_unref(file);
  return text;
}

// The launch tells the desktop which display and moment it belongs to, so
// the new window comes forward.
Status launch_default(const std::string& uri) {
  GdkDisplay* display = gdk_display_get_default();
  GdkAppLaunchContext* context = display ? gdk_display_get_app_launch_context(display) : nullptr;
  GError* error = nullptr;
  const gboolean launched =
      g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(context), &error);
  if (context) g_object_unref(context);
  if (launched) return Status::success();
  std::string text = "Aucune application n'a pu l'ouvrir";
  if (error) {
    text += std::string(" : ") + error->message;
    g_error_free(error);
  }
  return fail(text);
}

// A session bus to ask, without starting one: GLib would otherwise launch
// a bus of its own for this display.
bool has_session_bus() {
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr) return false;
  char* socket = g_build_filename(runtime, "bus", nullptr);
  const bool present = g_file_test(socket, G_FILE_TEST_EXISTS);
  g_free(socket);
  return present;
}

void on_file_manager_answer(GObject* source, GAsyncResult* result, gpointer data) {
  auto* folder_uri = static_cast<std::string*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
  } else {
    g_error_free(error);
    (void)launch_default(*folder_uri);  // nobody left to tell: the page has its answer
  }
  delete folder_uri;
}

// GDK belongs to the window's loop, and commands run on their own thread:
// the launch is made there, and the command waits for its outcome.
Status on_window_loop(std::function<Status()> work) {
  if (g_main_context_is_owner(g_main_context_default())) return work();
  struct Call {
    std::function<Status()> work;
    std::promise<Status> done;
  };
  auto call = std::make_shared<Call>();
  call->work = std::move(work);
  std::future<Status> outcome = call->done.get_future();
  g_main_context_invoke_full(
      g_main_context_default(), G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        Call& c = **static_cast<std::shared_ptr<Call>*>(data);
        c.done.set_value(c.work());
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Call>(call),
      [](gpointer data) { delete static_cast<std::shared_ptr<Call>*>(data); });
  // The window may be closing: its loop then never comes back to it.
  if (outcome.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    return fail("La fenêtre n'a pas pu ouvrir le fichier : réessayez.");
  return outcome.get();
}

Status show_in_folder_now(const std::filesystem::path& file);

}  // namespace

Status GioDesktopLink::open(const std::filesystem::path& file) {
  const std::string uri = uri_of(file);
  return on_window_loop([uri] { return launch_default(uri); });
}

Status GioDesktopLink::show_in_folder(const std::filesystem::path& file) {
  return on_window_loop([file] { return show_in_folder_now(file); });
}

Status GioDesktopLink::open_mailto(const std::string& uri) {
  if (uri.rfind("mailto:", 0) != 0) return fail("Adresse de messagerie invalide");
  return on_window_loop([uri] { return launch_default(uri); });
}

namespace {

Status show_in_folder_now(const std::filesystem::path& file) {
  const std::string folder_uri = uri_of(file.parent_path());
  if (!has_session_bus()) return launch_default(folder_uri);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return launch_default(folder_uri);
  }
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&items, "s", uri_of(file).c_str());
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(ass)", &items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000,
                         nullptr, on_file_manager_answer, new std::string(folder_uri));
  g_object_unref(bus);
  return Status::success();
}

}  // namespace
}  // namespace verandel
