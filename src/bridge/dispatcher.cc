#include "bridge/dispatcher.h"

#include <functional>

#include "assistant/assistant.h"
#include "commands/backup_commands.h"
#include "commands/depot_commands.h"
#include "commands/loan_commands.h"
#include "commands/record_commands.h"
#include "documents/annee.h"
#include "documents/email_document.h"
#include "documents/export_files.h"
#include "documents/lettres_pdf.h"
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

// Reads optional argument `key`: nothing when it is absent or null.
template <class T>
Result<std::optional<T>> optional_argument(std::string_view command, const Arguments& args,
                                           const char* key) {
  const std::optional<JsonNode> value = args ? args->member(key) : std::nullopt;
  if (!value || value->is_null()) return std::optional<T>{};
  Result<T> decoded = read_as<T>(*value);
  if (!decoded) {
    return fail("Commande " + std::string(command) + " : argument `" + key + "` invalide : " +
                decoded.error());
  }
  return std::optional<T>(std::move(*decoded));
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
  auto conforme = optional_argument<bool>(name, args, "etat_des_lieux_conforme");
  if (!conforme) return fail(conforme.error());
  return end_locataire(*id, *fin, ctx, *conforme);
}

CommandResult run_restituer_depot(std::string_view name, const Arguments& args, Context& ctx) {
  auto id = argument<std::string>(name, args, "id");
  if (!id) return fail(id.error());
  auto date = argument<std::string>(name, args, "date");
  if (!date) return fail(date.error());
  auto retenues = optional_argument<std::vector<Retenue>>(name, args, "retenues");
  if (!retenues) return fail(retenues.error());
  return restituer_depot(*id, *date, retenues->value_or(std::vector<Retenue>{}), ctx);
}

// A command on tenant `id` and year `annee`.
template <class Command>
Handler with_tenant_and_year(Command command) {
  return [=](std::string_view name, const Arguments& args, Context& ctx) -> CommandResult {
    auto id = argument<std::string>(name, args, "id");
    if (!id) return fail(id.error());
    auto annee = argument<std::int32_t>(name, args, "annee");
    if (!annee) return fail(annee.error());
    return command(*id, *annee, ctx);
  };
}

// A command answering a written file's path, as a text.
template <class Command>
Handler text_answer_of(Command command) {
  return [=](std::string_view name, const Arguments& args, Context& ctx) -> CommandResult {
    Result<std::string> text = command(name, args, ctx);
    if (!text) return fail(text.error());
    return nlohmann::json(std::move(*text));
  };
}

Result<std::string> run_export_avis_echeance(std::string_view name, const Arguments& args,
                                             Context& ctx) {
  auto id = argument<std::string>(name, args, "id");
  if (!id) return fail(id.error());
  auto mois = argument<std::uint32_t>(name, args, "mois");
  if (!mois) return fail(mois.error());
  auto annee = argument<std::int32_t>(name, args, "annee");
  if (!annee) return fail(annee.error());
  return export_avis_echeance(*id, *mois, *annee, ctx);
}

Result<std::string> run_export_regularisation(std::string_view name, const Arguments& args,
                                              Context& ctx) {
  auto id = argument<std::string>(name, args, "id");
  if (!id) return fail(id.error());
  auto annee = argument<std::int32_t>(name, args, "annee");
  if (!annee) return fail(annee.error());
  return export_regularisation(*id, *annee, ctx);
}

Result<std::string> run_preparer_email(std::string_view name, const Arguments& args,
                                       Context& ctx) {
  auto path = argument<std::string>(name, args, "path");
  if (!path) return fail(path.error());
  auto id = argument<std::string>(name, args, "id");
  if (!id) return fail(id.error());
  return preparer_email(*path, *id, ctx);
}

CommandResult run_reviser_loyer(std::string_view name, const Arguments& args, Context& ctx) {
  auto id = argument<std::string>(name, args, "id");
  if (!id) return fail(id.error());
  auto index = argument<double>(name, args, "irl_nouveau");
  if (!index) return fail(index.error());
  auto depuis = optional_argument<std::string>(name, args, "depuis");
  if (!depuis) return fail(depuis.error());
  // The new index's quarter, kept with it ("T2 2026").
  auto trimestre = optional_argument<std::string>(name, args, "trimestre");
  if (!trimestre) return fail(trimestre.error());
  return reviser_loyer(*id, *index, ctx, *depuis, *trimestre);
}

CommandResult run_changer_loyer(std::string_view name, const Arguments& args, Context& ctx) {
  auto id = argument<std::string>(name, args, "id");
  if (!id) return fail(id.error());
  auto loyer = argument<double>(name, args, "loyer");
  if (!loyer) return fail(loyer.error());
  auto charges = argument<double>(name, args, "charges");
  if (!charges) return fail(charges.error());
  auto depuis = argument<std::string>(name, args, "depuis");
  if (!depuis) return fail(depuis.error());
  return changer_loyer(*id, *loyer, *charges, *depuis, ctx);
}

CommandResult run_ask_velisse(std::string_view name, const Arguments& args, Context& ctx) {
  auto message = argument<std::string>(name, args, "message");
  if (!message) return fail(message.error());
  auto local = optional_argument<bool>(name, args, "local");
  if (!local) return fail(local.error());
  return ask_velisse(*message, ctx, local->value_or(false));
}

CommandResult run_export_sauvegarde(std::string_view, const Arguments&, Context& ctx) {
  Result<std::string> path = export_sauvegarde(ctx);
  if (!path) return fail(path.error());
  return nlohmann::json(std::move(*path));
}

// pull_snapshot, with `forcer` (optional): overwrite even when the
// workspace changed while the site's backup came.
CommandResult run_pull_snapshot(std::string_view name, const Arguments& args, Context& ctx) {
  bool forcer = false;
  if (args && args->member("forcer")) {
    auto value = argument<bool>(name, args, "forcer");
    if (!value) return fail(value.error());
    forcer = *value;
  }
  return pull_snapshot(ctx, forcer);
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
      // The dated ledger: a new rent from a month, the loan's schedule.
      {"changer_loyer", run_changer_loyer},
      {"echeancier", with_argument<std::string>(
                         "id", [](std::string id, Context& c) { return echeancier(id, c); })},
      {"export_quittance_pdf", with_text_answer<std::string>("paiementId", export_quittance_pdf)},
      {"export_annee", with_text_answer<std::int32_t>("annee", export_annee)},
      {"bilan_annee", with_argument<std::int32_t>("annee", [](std::int32_t annee, Context& c) {
         return bilan_annee(annee, c);
       })},
      {"ouvrir_export", with_text_answer<std::string>("path", ouvrir_export)},
      {"afficher_export", with_text_answer<std::string>("path", afficher_export)},
      {"ping_site", without_argument(ping_site)},
      {"push_snapshot", without_argument(push_snapshot)},
      {"pull_snapshot", run_pull_snapshot},
      {"ask_velisse", run_ask_velisse},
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
      // The end of a lease, the charges statement, the letters to a tenant
      // and their sending from the user's mail program.
      {"restituer_depot", run_restituer_depot},
      {"regularisation_charges",
       with_tenant_and_year([](const std::string& id, std::int32_t annee, Context& c) {
         return regularisation_charges(id, annee, c);
       })},
      {"export_avis_echeance", text_answer_of(run_export_avis_echeance)},
      {"export_relance", with_text_answer<std::string>("id", export_relance)},
      {"export_mise_en_demeure", with_text_answer<std::string>("id", export_mise_en_demeure)},
      {"export_restitution_depot", with_text_answer<std::string>("id", export_restitution_depot)},
      {"export_regularisation", text_answer_of(run_export_regularisation)},
      {"preparer_email", text_answer_of(run_preparer_email)},
  };
  return table;
}

}  // namespace

bool talks_to_site(std::string_view name) {
  for (std::string_view site : {"ping_site", "push_snapshot", "pull_snapshot", "apercu_sauvegarde",
                                "ask_velisse", "fetch_brief"}) {
    if (name == site) return true;
  }
  return false;
}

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
