#include "shell/desktop_files_gtk.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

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

}  // namespace

Status GioDesktopLink::open(const std::filesystem::path& file) { return launch_default(uri_of(file)); }

Status GioDesktopLink::show_in_folder(const std::filesystem::path& file) {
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

}  // namespace verandel
