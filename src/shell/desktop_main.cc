#include <signal.h>

#include "shell/desktop_gtk.h"

int main(int argc, char** argv) {
  // A write past the file-size limit fails with EFBIG, which the save
  // answers, instead of ending the program.
  ::signal(SIGXFSZ, SIG_IGN);
  return verandel::run(argc, argv);
}
