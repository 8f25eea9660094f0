#include "x11_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace verandel::e2e {
namespace {

// A window that vanished meanwhile must fail the test, not end the program.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool ask_window_to_close(const std::string& display_name, unsigned long window) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  XSetErrorHandler(ignore_x_error);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return sent != 0;
}

std::string window_pixels(const std::string& display_name, unsigned long window, int x, int y,
                          int width, int height) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return {};
  XSetErrorHandler(ignore_x_error);
  std::string pixels;
  if (XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), AllPlanes, ZPixmap)) {
    pixels.assign(image->data, static_cast<std::size_t>(image->bytes_per_line) * image->height);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return pixels;
}

}  // namespace verandel::e2e
