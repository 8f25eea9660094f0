#include "bridge/dispatcher.h"

#include <functional>

#include "assistant/assistant.h"
#include "commands/backup_commands.h"
#include "commands/record_commands.h"
#include "site/site_commands.h"
#include "store/json_reader.h"

namespace verandel {
namespace {

// Decodes argument `key` of `command` with `reader`, or explains why not.
template <class Reader>
auto argument(std::string_view command, const nlohmann::json& args, const char* key,
              Reader reader) -> decltype(reader(args)) {
  const auto prefix = "Commande " + std::string(command) + " : argument `" + key + "`";
  if (!args.is_object() || !args.contains(key)) return fail(prefix + " manquant");
  auto decoded = reader(args.at(key));
  if (!decoded) return fail(prefix + " invalide : " + decoded.error());
  return decoded;
}

using Handler = std::function<CommandResult(std::string_view, const nlohmann::json&, Context&)>;

struct Entry {
  std::string_view name;
  Handler run;
};

// A command with one decoded argument.
template <class Reader, class Command>
Handler with_argument(const char* key, Reader reader, Command command) {
  return [=](std::string_view name, const nlohmann::json& args, Context& ctx) -> CommandResult {
    auto value = argument(name, args, key, reader);
    if (!value) return fail(value.error());
    return command(std::move(*value), ctx);
  };
}

template <class Command>
Handler without_argument(Command command) {
  return [=](std::string_view, const nlohmann::json&, Context& ctx) { return command(ctx); };
}

CommandResult run_save_sync(std::string_view name, const nlohmann::json& args, Context& ctx) {
  auto base_url = argument(name, args, "baseUrl", read_string);
  if (!base_url) return fail(base_url.error());
  auto token = argument(name, args, "token", read_string);
  if (!token) return fail(token.error());
  return save_sync(*base_url, *token, ctx);
}

CommandResult run_export_quittance(std::string_view name, const nlohmann::json& args,
                                   Context& ctx) {
  auto id = argument(name, args, "paiementId", read_string);
  if (!id) return fail(id.error());
  Result<std::string> path = export_quittance(*id, ctx);
  if (!path) return fail(path.error());
  return nlohmann::json(std::move(*path));
}

CommandResult run_export_sauvegarde(std::string_view, const nlohmann::json&, Context& ctx) {
  Result<std::string> path = export_sauvegarde(ctx);
  if (!path) return fail(path.error());
  return nlohmann::json(std::move(*path));
}

const std::vector<Entry>& command_table() {
  static const std::vector<Entry> table = {
      {"load_workspace", without_argument(load_workspace)},
      {"save_sync", run_save_sync},
      {"save_bien", with_argument("payload", read_bien, save_bien)},
      {"delete_bien", with_argument("id", read_string,
                                    [](std::string id, Context& c) { return delete_bien(id, c); })},
      {"save_locataire", with_argument("payload", read_locataire, save_locataire)},
      {"save_paiement", with_argument("payload", read_paiement, save_paiement)},
      {"save_charge", with_argument("payload", read_charge, save_charge)},
      {"ping_site", without_argument(ping_site)},
      {"push_snapshot", without_argument(push_snapshot)},
      {"pull_snapshot", without_argument(pull_snapshot)},
      {"ask_velisse", with_argument("message", read_string,
                                    [](std::string m, Context& c) { return ask_velisse(m, c); })},
      {"fetch_brief", without_argument(fetch_brief)},
      {"export_quittance", run_export_quittance},
      // The portfolio's backups: local snapshots, the site's backup before
      // a pull, a backup file.
      {"restore_snapshot",
       with_argument("nom", read_string,
                     [](std::string nom, Context& c) { return restore_snapshot(nom, c); })},
      {"apercu_sauvegarde", without_argument(apercu_sauvegarde)},
      {"export_sauvegarde", run_export_sauvegarde},
      {"import_sauvegarde",
       with_argument("path", read_string,
                     [](std::string path, Context& c) { return import_sauvegarde(path, c); })},
  };
  return table;
}

}  // namespace

CommandResult dispatch(std::string_view name, const nlohmann::json& args, Context& ctx) {
  for (const Entry& entry : command_table())
    if (entry.name == name) return entry.run(name, args, ctx);
  return fail("Commande inconnue : " + std::string(name));
}

}  // namespace verandel
