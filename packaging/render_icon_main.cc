// verandel-render-icon SVG SIZE PNG: the application's icon drawn at one
// size for the hicolor theme, at build time (gdk-pixbuf and its SVG loader).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SVG SIZE PNG\n", argv[0]);
    return 2;
  }
  const int size = std::atoi(argv[2]);
  GError* error = nullptr;
  GdkPixbuf* icon = gdk_pixbuf_new_from_file_at_scale(argv[1], size, size, TRUE, &error);
  if (icon == nullptr) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error->message);
    return 1;
  }
  const gboolean saved = gdk_pixbuf_save(icon, argv[3], "png", &error, nullptr);
  g_object_unref(icon);
  if (!saved) {
    std::fprintf(stderr, "%s: %s\n", argv[3], error->message);
    return 1;
  }
  return 0;
}
