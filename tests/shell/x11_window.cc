/*
 * Finds, closes and captures windows directly through the X server, including ones outside the web
 * page, such as a desktop file chooser. wait_for_window polls the window tree for a title and
 * returns an id that the other two functions accept. Each public function opens its own connection
 * and closes it before returning, so no Display is shared between calls. Window ids belong to the
 * server, which is why one found on a closed connection can still be used on the next.
 */
#include "x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <thread>
#include <vector>

namespace verandel::e2e {
namespace {

// A window that vanished meanwhile must fail the test, not end the program.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// One property's bytes (format 8) or first word (format 32); empty when the
// window has it not, or is gone.
std::string property_text(Display* display, Window window, Atom name, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 4096 bytes are read and a longer title would be
  // cut.
  if (XGetWindowProperty(display, window, name, 0, 1024, False, type, &actual, &format, &count,
                         &left, &data) != Success || data == nullptr)
    return {};
  std::string text;
  if (actual == type && format == 8) text.assign(reinterpret_cast<char*>(data), count);
  // Xlib hands out format 32 items as unsigned long, even where that is 64 bits wide, so the cast
  // must not be to a 32-bit type.
  if (actual == type && format == 32 && count > 0)
    text = std::to_string(*reinterpret_cast<unsigned long*>(data));
  XFree(data);
  return text;
}

std::vector<Window> children_of(Display* display, Window window) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // A zero status means the query failed, for instance because the window has just closed; it is
  // then treated as childless.
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return {};
  std::vector<Window> list(children, children + count);
  if (children != nullptr) XFree(children);
  return list;
}

// Walks the whole tree under top, as a window manager may wrap windows in frames of its own. The
// title must match exactly. When a pid is given it is compared as decimal text, so a window
// without _NET_WM_PID yields "" and cannot match.
Window find_window(Display* display, Window top, const std::string& title,
                   std::optional<pid_t> pid) {
  const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom net_pid = XInternAtom(display, "_NET_WM_PID", False);
  std::vector<Window> pending{top};
  while (!pending.empty()) {
    Window window = pending.back();
    pending.pop_back();
    if (property_text(display, window, net_name, utf8) == title &&
        (!pid || property_text(display, window, net_pid, XA_CARDINAL) == std::to_string(*pid)))
      return window;
    for (Window child : children_of(display, window)) pending.push_back(child);
  }
  return 0;
}

}  // namespace

unsigned long wait_for_window(const std::string& display_name, const std::string& title,
                              std::optional<pid_t> pid, std::chrono::milliseconds patience) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return 0;
  XSetErrorHandler(ignore_x_error);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  Window found = 0;
  // The search runs before the clock is checked, so even zero patience looks once. A timeout
  // returns 0.
  while ((found = find_window(display, DefaultRootWindow(display), title, pid)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  XCloseDisplay(display);
  return found;
}

// Sends the message a window manager sends for its close button, leaving the program to decide.
// True means the event was sent, not that the window has closed.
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
    // Copies raw rows, padding included, in the server's own pixel layout: 10 by 5 pixels at 40
    // bytes a line give 200 bytes. The copy comes first because XDestroyImage also frees the data.
    // If the capture fails, the result stays empty.
    pixels.assign(image->data, static_cast<std::size_t>(image->bytes_per_line) * image->height);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return pixels;
}

}  // namespace verandel::e2e
