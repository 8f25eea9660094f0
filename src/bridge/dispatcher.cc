#include "bridge/dispatcher.h"

#include <functional>

#include "assistant/assistant.h"
#include "commands/backup_commands.h"
#include "commands/record_commands.h"
#include "commands/statement_commands.h"
#include "documents/annee.h"
#include "documents/export_files.h"
#include "documents/quittance_pdf.h"
#include "site/site_commands.h"
#include "store/json_reader.h"

namespace verandel {
namespace {

using Arguments = std::optional<JsonNode>;

// Reads argument `key` of `command` as a T, or explains why not.
template <class T>
Result<T> argument(std::string_view command, const Arguments& args, const char* key) {
  const auto prefix = "Commande " + std::string(command) + " : argument `" + key + "`";
  const std::optional<JsonNode> value = args ? args->member(key) : std::nullopt;
  if (!value) return fail(prefix + " manquant");
  Result<T> decoded = read_as<T>(*value);
  if (!decoded) return fail(prefix + " invalide : " + decoded.error());
  return decoded;
}

using Handler = std::function<CommandResult(std::string_view, const Arguments&, Context&)>;

struct Entry {
  std::string_view name;
  Handler run;
};

// A command with one argument, read as a T.
template <class T, class Command>
Handler with_argument(const char* key, Command command) {
  return [=](std::string_view name, const Arguments& args, Context& ctx) -> CommandResult {
    Result<T> value = argument<T>(name, args, key);
    if (!value) return fail(value.error());
    return command(std::move(*value), ctx);
  };
}

// A command with one argument, read as a T, whose answer is a text (a path).
template <class T, class Command>
Handler with_text_answer(const char* key, Command command) {
  return with_argument<T>(key, [=](T value, Context& ctx) -> CommandResult {
    Result<std::string> text = command(value, ctx);
    if (!text) return fail(text.error());
    return nlohmann::json(std::move(*text));
  });
}

template <class Command>
Handler without_argument(Command command) {
  return [=](std::string_view, const Arguments&, Context& ctx) { return command(ctx); };
}

CommandResult run_save_sync(std::string_view name, const Arguments& args, Context& ctx) {
  auto base_url = argument<std::string>(name, args, "baseUrl");
  if (!base_url) return fail(base_url.error());
  auto token = argument<std::string>(name, args, "token");
  if (!token) return fail(token.error());
  return save_sync(*base_url, *token, ctx);
}

CommandResult run_export_quittance(std::string_view name, const Arguments& args, Context& ctx) {
  auto id = argument<std::string>(name, args, "paiementId");
  if (!id) return fail(id.error());
  Result<std::string> path = export_quittance(*id, ctx);
  if (!path) return fail(path.error());
  return nlohmann::json(std::move(*path));
}

CommandResult run_end_locataire(std::string_view name, const Arguments& args, Context& ctx) {
  auto id = argument<std::string>(name, args, "id");
  if (!id) return fail(id.error());
  auto fin = argument<std::string>(name, args, "fin");
  if (!fin) return fail(fin.error());
  return end_locataire(*id, *fin, ctx);
}

CommandResult run_reviser_loyer(std::string_view name, const Arguments& args, Context& ctx) {
  auto id = argument<std::string>(name, args, "id");
  if (!id) return fail(id.error());
  auto index = argument<double>(name, args, "irl_nouveau");
  if (!index) return fail(index.error());
  return reviser_loyer(*id, *index, ctx);
}

CommandResult run_export_sauvegarde(std::string_view, const Arguments&, Context& ctx) {
  Result<std::string> path = export_sauvegarde(ctx);
  if (!path) return fail(path.error());
  return nlohmann::json(std::move(*path));
}

// `lignes`: the accepted matches, each { "ref", "date", "locataire_id",
// "bien_id" (optional), "mois", "annee", "montant" (euros) }.
CommandResult run_rapprocher(std::string_view name, const Arguments& args, Context& ctx) {
  const std::string prefix = "Commande " + std::string(name) + " : argument `lignes`";
  const std::optional<JsonNode> value = args ? args->member("lignes") : std::nullopt;
  if (!value) return fail(prefix + " manquant");
  const std::optional<std::vector<JsonNode>> elements = value->elements();
  if (!elements) return fail(prefix + " invalide : une liste est attendue");
  std::vector<Rapprochement> lignes;
  lignes.reserve(elements->size());
  for (std::size_t i = 0; i < elements->size(); ++i) {
    const JsonNode& element = (*elements)[i];
    const std::string where = prefix + " invalide : élément " + std::to_string(i + 1) + ", ";
    if (!element.is_object()) return fail(where + "un objet est attendu");
    Rapprochement r;
    const auto take = [&]<class T>(const char* key, T& out, bool required) -> Status {
      const std::optional<JsonNode> member = element.member(key);
      if (!member) {
        if (required) return fail(where + "`" + key + "` manquant");
        return Status::success();
      }
      Result<T> read = read_as<T>(*member);
      if (!read) return fail(where + "`" + key + "` : " + read.error());
      out = std::move(*read);
      return Status::success();
    };
    double montant = 0;
    for (Status s : {take("ref", r.ref, true), take("date", r.date, true),
                     take("locataire_id", r.locataire_id, true), take("bien_id", r.bien_id, false),
                     take("mois", r.mois, true), take("annee", r.annee, true),
                     take("montant", montant, true)}) {
      if (!s) return fail(s.error());
    }
    if (!fits_cents(montant)) return fail(where + "`montant` invalide");
    r.montant = cents_of(montant);
    lignes.push_back(std::move(r));
  }
  return rapprocher(lignes, ctx);
}

const std::vector<Entry>& command_table() {
  static const std::vector<Entry> table = {
      {"load_workspace", without_argument(load_workspace)},
      {"save_sync", run_save_sync},
      {"save_bien", with_argument<Bien>("payload", save_bien)},
      {"delete_bien", with_argument<std::string>(
                          "id", [](std::string id, Context& c) { return delete_bien(id, c); })},
      {"save_locataire", with_argument<Locataire>("payload", save_locataire)},
      {"save_paiement", with_argument<Paiement>("payload", save_paiement)},
      {"save_charge", with_argument<Charge>("payload", save_charge)},
      {"save_bailleur", with_argument<Bailleur>("payload", save_bailleur)},
      {"reviser_loyer", run_reviser_loyer},
      {"export_quittance_pdf", with_text_answer<std::string>("paiementId", export_quittance_pdf)},
      {"export_annee", with_text_answer<std::int32_t>("annee", export_annee)},
      {"bilan_annee", with_argument<std::int32_t>("annee", [](std::int32_t annee, Context& c) {
         return bilan_annee(annee, c);
       })},
      {"ouvrir_export", with_text_answer<std::string>("path", ouvrir_export)},
      {"afficher_export", with_text_answer<std::string>("path", afficher_export)},
      {"ping_site", without_argument(ping_site)},
      {"push_snapshot", without_argument(push_snapshot)},
      {"pull_snapshot", without_argument(pull_snapshot)},
      {"ask_velisse", with_argument<std::string>(
                          "message", [](std::string m, Context& c) { return ask_velisse(m, c); })},
      {"fetch_brief", without_argument(fetch_brief)},
      {"export_quittance", run_export_quittance},
      {"update_paiement", with_argument<Paiement>("payload", update_paiement)},
      {"delete_paiement", with_argument<std::string>("id", [](std::string id, Context& c) {
         return delete_paiement(id, c);
       })},
      {"update_charge", with_argument<Charge>("payload", update_charge)},
      {"delete_charge", with_argument<std::string>("id", [](std::string id, Context& c) {
         return delete_charge(id, c);
       })},
      {"end_locataire", run_end_locataire},
      // The portfolio's backups: local snapshots, the site's backup before
      // a pull, a backup file.
      {"restore_snapshot", with_argument<std::string>("nom", [](std::string nom, Context& c) {
         return restore_snapshot(nom, c);
       })},
      {"apercu_sauvegarde", without_argument(apercu_sauvegarde)},
      {"export_sauvegarde", run_export_sauvegarde},
      {"import_sauvegarde", with_argument<std::string>("path", [](std::string path, Context& c) {
         return import_sauvegarde(path, c);
       })},
      // The bank statement: read and matched, then the accepted matches saved.
      {"lire_releve", with_argument<std::string>("path", [](std::string path, Context& c) {
         return lire_releve(path, c);
       })},
      {"rapprocher", run_rapprocher},
  };
  return table;
}

}  // namespace

CommandResult dispatch(const PageRequest& request, Context& ctx) {
  // The clock is read once: every rule of the command sees the same day.
  const FixedClock once(ctx.today());
  Context command_ctx = ctx;
  command_ctx.clock = &once;
  for (const Entry& entry : command_table())
    if (entry.name == request.name) return entry.run(request.name, request.args, command_ctx);
  return fail("Commande inconnue : " + request.name);
}

CommandResult dispatch(std::string_view name, const nlohmann::json& args, Context& ctx) {
  return dispatch(PageRequest::make(std::string(name), args), ctx);
}

}  // namespace verandel
