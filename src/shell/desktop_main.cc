#include "shell/desktop_gtk.h"

int main() {
  verandel::run();
  return 0;
}
