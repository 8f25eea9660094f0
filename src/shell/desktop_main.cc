#include "shell/desktop_gtk.h"

int main(int argc, char** argv) { return verandel::run(argc, argv); }
