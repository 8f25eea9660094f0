#include "bridge/dispatcher.h"

#include <functional>

#include "assistant/assistant.h"
#include "commands/backup_commands.h"
#include "commands/loan_commands.h"
#include "commands/page_figures.h"
#include "commands/record_commands.h"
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
  return end_locataire(*id, *fin, ctx);
}

CommandResult run_reviser_loyer(std::string_view name, const Arguments& args, Context& ctx) {
  auto id = argument<std::string>(name, args, "id");
  if (!id) return fail(id.error());
  auto index = argument<double>(name, args, "irl_nouveau");
  if (!index) return fail(index.error());
  auto depuis = optional_argument<std::string>(name, args, "depuis");
  if (!depuis) return fail(depuis.error());
  return reviser_loyer(*id, *index, ctx, *depuis);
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

CommandResult run_du_du_mois(std::string_view name, const Arguments& args, Context& ctx) {
  auto id = argument<std::string>(name, args, "id");
  if (!id) return fail(id.error());
  auto mois = argument<std::uint32_t>(name, args, "mois");
  if (!mois) return fail(mois.error());
  auto annee = argument<std::int32_t>(name, args, "annee");
  if (!annee) return fail(annee.error());
  return du_du_mois_command(*id, *mois, *annee, ctx);
}

// A list's filter: `bien_id`, `locataire_id` and `annee`, each optional
// (absent: every record).
Result<ListFilter> list_filter(std::string_view name, const Arguments& args) {
  ListFilter filter;
  const auto present = [&](const char* key) { return args && args->member(key).has_value(); };
  if (present("bien_id")) {
    auto v = argument<std::string>(name, args, "bien_id");
    if (!v) return fail(v.error());
    filter.bien_id = std::move(*v);
  }
  if (present("locataire_id")) {
    auto v = argument<std::string>(name, args, "locataire_id");
    if (!v) return fail(v.error());
    filter.locataire_id = std::move(*v);
  }
  if (present("annee")) {
    auto v = argument<std::int32_t>(name, args, "annee");
    if (!v) return fail(v.error());
    filter.annee = *v;
  }
  return filter;
}

template <class Command>
Handler with_list_filter(Command command) {
  return [=](std::string_view name, const Arguments& args, Context& ctx) -> CommandResult {
    Result<ListFilter> filter = list_filter(name, args);
    if (!filter) return fail(filter.error());
    return command(*filter, ctx);
  };
}

CommandResult run_export_sauvegarde(std::string_view, const Arguments&, Context& ctx) {
  Result<std::string> path = export_sauvegarde(ctx);
  if (!path) return fail(path.error());
  return nlohmann::json(std::move(*path));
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
      // Figures the page shows beside its forms and lists.
      {"du_du_mois", run_du_du_mois},
      {"total_paiements", with_list_filter(total_paiements_command)},
      {"total_charges", with_list_filter(total_charges_command)},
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
