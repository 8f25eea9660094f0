// verandel-bridge: the headless driver of the command dispatcher. It loads
// the workspace as the application does, then answers one JSON line per
// request line: {"cmd": NAME, "args": OBJECT} -> {"ok": RESULT} | {"err": TEXT}.
#include <signal.h>

#include <iostream>
#include <string>
#include <string_view>

#include "bridge/command_docs.h"
#include "bridge/dispatcher.h"
#include "store/json_reader.h"
#include "store/json_writer.h"
#include "site/site_request.h"
#include "store/data_dir_lock.h"
#include "store/persist.h"

namespace {

constexpr const char* kUsage =
    "Usage : verandel-bridge [--help | --version]\n"
    "\n"
    "Pilote sans fenêtre de Verandel Desktop : les mêmes commandes que la fenêtre, sur le\n"
    "même dossier de données ($APPDATA/Verandel/Desktop, sinon $HOME/.verandel-desktop).\n"
    "\n"
    "Lit une requête JSON par ligne sur l’entrée standard et répond une ligne JSON compacte\n"
    "sur la sortie standard :\n"
    "  {\"cmd\": NOM, \"args\": OBJET}   ->   {\"ok\": RÉSULTAT} ou {\"err\": TEXTE}\n"
    "Continue après une erreur ; se termine avec le statut 0 à la fin de l’entrée.\n"
    "\n"
    "Exemple :\n"
    "  echo '{\"cmd\": \"export_sauvegarde\"}' | verandel-bridge\n"
    "\n"
    "Un seul programme écrit à la fois dans un dossier de données : si la fenêtre ou un\n"
    "autre pilote l’a ouvert, verandel-bridge le dit sur la sortie d’erreur et se termine\n"
    "avec le statut 1 sans rien écrire.\n";

using verandel::CommandResult;
using verandel::Context;
using verandel::fail;

CommandResult handle_line(const std::string& line, Context& ctx) {
  verandel::Result<verandel::PageRequest> request = verandel::decode_driver_request(line);
  if (!request) return fail(request.error());
  return verandel::dispatch(*request, ctx);
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit fails with EFBIG, which the save
  // answers, instead of ending the program.
  ::signal(SIGXFSZ, SIG_IGN);
  std::ios::sync_with_stdio(false);
  if (argc > 1) {
    const std::string_view option = argv[1];
    if (option == "--help" || option == "-h") {
      std::cout << kUsage << '\n' << verandel::commands_help();
      return 0;
    }
    if (option == "--version") {
      std::cout << "verandel-bridge " << VERANDEL_VERSION << '\n';
      return 0;
    }
    std::cerr << "verandel-bridge : option inconnue « " << option
              << " » (verandel-bridge --help pour l’aide).\n";
    return 2;
  }
  // One writer per data directory: a window open on it keeps it.
  verandel::Result<verandel::DataDirLock> lock = verandel::lock_data_dir(verandel::data_dir());
  if (!lock) {
    std::cerr << lock.error() << '\n';
    return 1;
  }
  verandel::Held held(verandel::open_workspace(std::move(*lock)));
  verandel::HelperSiteLink site;
  Context ctx{held, site};
  std::string line;
  std::string reply;
  while (std::getline(std::cin, line)) {
    CommandResult result = handle_line(line, ctx);
    if (result) {
      reply = "{\"ok\":" + result->text() + '}';
    } else {
      reply = "{\"err\":";
      verandel::append_json_string(reply, result.error());
      reply += '}';
    }
    std::cout << reply << '\n' << std::flush;
  }
  return 0;
}
