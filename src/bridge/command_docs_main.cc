// verandel-command-docs: writes a text made from the command table, at
// build time.
//   verandel-command-docs man TEMPLATE OUT   the manual of verandel-bridge
//   verandel-command-docs dict BASE OUT      the dispatcher's fuzzing dictionary
//   verandel-command-docs page OUT           the page's commands.js
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "bridge/command_docs.h"

namespace {

bool read(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return static_cast<bool>(in) || in.eof();
}

int write(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "verandel-command-docs: cannot write " << path << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view kind = argc > 1 ? argv[1] : "";
  std::string base;
  if ((kind == "man" || kind == "dict") && argc == 4) {
    if (!read(argv[2], base)) {
      std::cerr << "verandel-command-docs: cannot read " << argv[2] << '\n';
      return 1;
    }
    if (kind == "man") return write(argv[3], verandel::commands_man_page(base));
    return write(argv[3], base + verandel::commands_fuzz_dictionary());
  }
  if (kind == "page" && argc == 3) return write(argv[2], verandel::commands_page_module());
  std::cerr << "usage: verandel-command-docs man TEMPLATE OUT | dict BASE OUT | page OUT\n";
  return 2;
}
