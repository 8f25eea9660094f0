/*
 * Finds the command a request names, decodes its arguments into typed values, runs its function
 * and returns the answer or an error text in French. command_table() is the shared list, read by
 * dispatch(), talks_to_site() and command_descriptions(). takes() uses one list of types both to
 * describe an entry's arguments and to decode them, so the help and the decoding stay in step;
 * run_rapprocher reads its list of objects by hand instead. An argument error returns before the
 * command's function is called, and the function sees a context whose clock is fixed for that one
 * command.
 */
#include "bridge/dispatcher.h"

#include <array>
#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "assistant/assistant.h"
#include "commands/backup_commands.h"
#include "commands/depot_commands.h"
#include "commands/loan_commands.h"
#include "commands/page_figures.h"
#include "commands/record_commands.h"
#include "commands/statement_commands.h"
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
  // Both failures open the same way, for instance "Commande save_sync : argument `token`
  // manquant". A request without an arguments object is treated as one where the key is missing.
  const auto prefix = "Commande " + std::string(command) + " : argument `" + key + "`";
  const std::optional<JsonNode> value = args ? args->member(key) : std::nullopt;
  if (!value) return fail(prefix + " manquant");
  Result<T> decoded = read_as<T>(*value);
  if (!decoded) return fail(prefix + " invalide : " + decoded.error());
  return decoded;
}

// Reads an argument that may be left out (or null) as a std::optional.
template <class T>
struct Optional : std::false_type {};
// Only this specialisation has `type`, the T inside the optional, so it may be named only where
// `value` has been found true.
template <class T>
struct Optional<std::optional<T>> : std::true_type {
  using type = T;
};

// The C++ type decides whether an argument is required: std::optional<bool> may be left out, bool
// may not. For an optional type, an absent key and a null both give an empty optional, but a value
// that is present and cannot be decoded is still an error, not treated as absent.
template <class T>
Result<T> read_argument(std::string_view command, const Arguments& args, const char* key) {
  if constexpr (Optional<T>::value) {
    const std::optional<JsonNode> value = args ? args->member(key) : std::nullopt;
    if (!value || value->is_null()) return T{};
    Result<typename Optional<T>::type> decoded = argument<typename Optional<T>::type>(command, args, key);
    // The error is wrapped again because a Result of the inner type is not a Result of the
    // optional.
    if (!decoded) return fail(decoded.error());
    return T(std::move(*decoded));
  } else {
    return argument<T>(command, args, key);
  }
}

using Handler = std::function<CommandResult(std::string_view, const Arguments&, Context&)>;

// How a type reads in the descriptions.
template <class T>
constexpr std::string_view type_name() {
  // The tests compare exact types, so an optional needs its own branch beside the plain type;
  // std::uint32_t and std::int32_t both read "entier". The last condition depends on T, so it
  // stops the build only when a command uses a type that has no branch: add the branch together
  // with the new type.
  if constexpr (std::is_same_v<T, std::optional<std::string>>) return "texte facultatif";
  else if constexpr (std::is_same_v<T, std::optional<bool>>) return "booléen facultatif";
  else if constexpr (std::is_same_v<T, std::optional<std::vector<Retenue>>>)
    return "liste de retenues facultative";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "entier";
  else if constexpr (std::is_same_v<T, std::optional<std::int32_t>>) return "entier facultatif";
  else if constexpr (std::is_same_v<T, bool>) return "booléen";
  else if constexpr (std::is_same_v<T, std::string>) return "texte";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "entier";
  else if constexpr (std::is_same_v<T, double>) return "nombre";
  else if constexpr (std::is_same_v<T, Bien>) return "Bien";
  else if constexpr (std::is_same_v<T, Locataire>) return "Locataire";
  else if constexpr (std::is_same_v<T, Paiement>) return "Paiement";
  else if constexpr (std::is_same_v<T, Charge>) return "Charge";
  else if constexpr (std::is_same_v<T, Bailleur>) return "Bailleur";
  else static_assert(sizeof(T) == 0, "a type of argument without its name here");
}

// A command's arguments and the function that runs it.
struct Command {
  // Descriptive only: `run` does not consult this list. takes() fills both from the same keys and
  // types; a Command written by hand has to keep them in agreement itself.
  std::vector<ArgumentDescription> arguments;
  Handler run;
};

// A text answer (a written file's path) goes as a JSON string.
inline CommandResult answered(CommandResult result) { return result; }
// Lets the wrappers accept functions of either result type: overload resolution picks this one for
// a path and the one above for a ready answer. An error text passes through as it is, without
// becoming a JSON value.
inline CommandResult answered(Result<std::string> text) {
  if (!text) return fail(text.error());
  return nlohmann::json(std::move(*text));
}

// `command(value..., ctx)` on the arguments `keys`, read as `Types` in order.
template <class... Types, class Function>
Command takes(std::array<const char*, sizeof...(Types)> keys, Function command) {
  // Keys and types are paired by position, and the names are what the page must send. Too many
  // keys do not compile, but a shorter list would leave null pointers at its end, so give exactly
  // one key per type.
  std::vector<ArgumentDescription> described;
  for (std::size_t i = 0; i < keys.size(); ++i) described.push_back({keys[i], {}});
  // The fold below runs left to right, one type name per step, so `at` walks the descriptions in
  // the order of the keys. For changer_loyer it writes "texte", "nombre", "nombre", "texte" beside
  // id, loyer, charges and depuis.
  std::size_t at = 0;
  ((described[at++].type = type_name<Types>()), ...);
  // The keys and the function are captured by value because the handler lives in the table long
  // after takes() has returned.
  Handler run = [keys, command](std::string_view name, const Arguments& args,
                                Context& ctx) -> CommandResult {
    // The index sequence exists to expand keys[I] and Types side by side: index 0 reads the first
    // key as the first type, and so on.
    return [&]<std::size_t... I>(std::index_sequence<I...>) -> CommandResult {
      // Braces guarantee that the arguments are read from left to right. All are read, even after
      // one has failed; keys that the command does not list are neither read nor reported.
      std::tuple<Result<Types>...> values{read_argument<Types>(name, args, keys[I])...};
      // Keeps the first failure in the order of the keys and ignores later ones: a changer_loyer
      // request with `loyer` missing and `depuis` of the wrong type reports `loyer`.
      std::optional<std::string> error;
      ((error = error ? error : (std::get<I>(values) ? std::nullopt
                                                      : std::optional(std::get<I>(values).error()))),
       ...);
      if (error) return fail(*error);
      // Past the check above every Result holds a value, so each can be dereferenced. Each value
      // is moved out once, and the context always comes last; a function with another parameter
      // order needs a lambda in the table.
      return answered(command(std::move(*std::get<I>(values))..., ctx));
    }(std::index_sequence_for<Types...>{});
  };
  return {std::move(described), std::move(run)};
}

// The handler ignores whatever arguments the request carries, so a stray key is no error. The
// empty list makes the help show the bare command name.
template <class Function>
Command takes_nothing(Function command) {
  return {{}, [command](std::string_view, const Arguments&, Context& ctx) -> CommandResult {
            return answered(command(ctx));
          }};
}

// Whether a command asks the site, and what the page says meanwhile (the
// site's commands, and the local ones that may take a moment).
struct Reach {
  // Read by talks_to_site() and the descriptions, not by dispatch(): setting it does not change
  // how the command runs.
  bool site;
  // Empty when the page has no status line to show. It is independent of `site`: lire_releve is
  // local and still has one.
  std::string_view pending;
};
constexpr Reach kLocal{false, {}};
constexpr Reach local(std::string_view pending) { return {false, pending}; }
constexpr Reach site(std::string_view pending) { return {true, pending}; }

// A list's filter: each part optional (absent: every record).
ListFilter list_filter_of(std::optional<std::string> bien, std::optional<std::string> locataire,
                          std::optional<std::int32_t> annee) {
  // A part that is absent keeps ListFilter's own default rather than being set to an empty text or
  // year zero.
  ListFilter filter;
  if (bien) filter.bien_id = std::move(*bien);
  if (locataire) filter.locataire_id = std::move(*locataire);
  if (annee) filter.annee = *annee;
  return filter;
}

// One row of the table. `name` is matched exactly against the request. `answers` and `reach` are
// declarations by hand, which takes() neither derives from the function nor checks: when a command
// starts answering something else, or starts asking the site, its row has to be changed with it,
// or the help, the manual and talks_to_site() will tell the old story.
struct Entry {
  std::string_view name;
  Answers answers;
  Reach reach;
  std::string_view help;
  Command command;
};

// `lignes`: the accepted matches, each { "ref", "date", "locataire_id",
// "bien_id" (optional), "mois", "annee", "montant" (euros) }.
CommandResult run_rapprocher(std::string_view name, const Arguments& args, Context& ctx) {
  // The key "lignes" is also written by hand in this command's table row, since takes() does not
  // build it; the two have to stay the same.
  const std::string prefix = "Commande " + std::string(name) + " : argument `lignes`";
  const std::optional<JsonNode> value = args ? args->member("lignes") : std::nullopt;
  if (!value) return fail(prefix + " manquant");
  const std::optional<std::vector<JsonNode>> elements = value->elements();
  if (!elements) return fail(prefix + " invalide : une liste est attendue");
  // The accepted lines gather here, and rapprocher is called only once the whole list has been
  // read: one bad element ends the command before anything is passed on. An empty list is not
  // refused here and goes on as an empty vector.
  std::vector<Rapprochement> lignes;
  lignes.reserve(elements->size());
  for (std::size_t i = 0; i < elements->size(); ++i) {
    const JsonNode& element = (*elements)[i];
    // Elements are counted from 1 in messages: a fault at index 2 is reported as "élément 3".
    const std::string where = prefix + " invalide : élément " + std::to_string(i + 1) + ", ";
    if (!element.is_object()) return fail(where + "un objet est attendu");
    Rapprochement r;
    // T is deduced from the field passed as `out`, so the field's own type decides how the member
    // is decoded, and changing it in Rapprochement changes what is accepted. A member that may be
    // left out and is absent counts as success and leaves the field at its default; one that is
    // present must decode, required or not.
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
    // Read into a local double rather than into r.montant, because the request gives euros and the
    // record keeps what cents_of() makes of them.
    double montant = 0;
    // The braced list runs every take() from left to right before the loop looks at the first
    // Status. The loop then returns the earliest failure in this order: with both `date` and
    // `mois` missing, the message names `date`.
    for (Status s : {take("ref", r.ref, true), take("date", r.date, true),
                     take("locataire_id", r.locataire_id, true), take("bien_id", r.bien_id, false),
                     take("mois", r.mois, true), take("annee", r.annee, true),
                     take("montant", montant, true)}) {
      if (!s) return fail(s.error());
    }
    // Has to come before cents_of(): an amount that fits_cents() refuses is answered as an error
    // and is never converted.
    if (!fits_cents(montant)) return fail(where + "`montant` invalide");
    r.montant = cents_of(montant);
    lignes.push_back(std::move(r));
  }
  return rapprocher(lignes, ctx);
}

// One entry per command: name, answer, reach, help line, arguments and function.
const std::vector<Entry>& command_table() {
  // Built once, at the first call, and kept until the program ends, so references to its entries
  // stay valid. The order of the rows is the order of the help and the manual. Names have to be
  // unique: the lookups stop at the first match, so a second row with the same name would never
  // run.
  static const std::vector<Entry> table = {
      {"load_workspace", Answers::view, kLocal,
       "La vue du portefeuille : biens, locataires, paiements, charges, échanges avec Velisse, "
       "sauvegardes locales, lien avec le site.",
       takes_nothing(load_workspace)},
      {"save_sync", Answers::view, kLocal,
       "Enregistre l’adresse du site et le jeton du poste.",
       takes<std::string, std::string>({"baseUrl", "token"}, save_sync)},
      {"save_bien", Answers::view, kLocal,
       "Ajoute ou remplace un bien (nouveau quand son id est vide).",
       takes<Bien>({"payload"}, save_bien)},
      {"delete_bien", Answers::view, kLocal,
       "Supprime un bien et ce qui s’y rattache.",
       takes<std::string>({"id"}, [](std::string id, Context& c) { return delete_bien(id, c); })},
      {"save_locataire", Answers::view, kLocal,
       "Ajoute ou remplace un locataire.",
       takes<Locataire>({"payload"}, save_locataire)},
      {"save_paiement", Answers::view, kLocal,
       "Enregistre un paiement de loyer.",
       takes<Paiement>({"payload"}, save_paiement)},
      {"save_charge", Answers::view, kLocal,
       "Enregistre une charge de l’année.",
       takes<Charge>({"payload"}, save_charge)},
      {"save_bailleur", Answers::view, kLocal,
       "Enregistre le bailleur, tel qu’il figure sur les quittances.",
       takes<Bailleur>({"payload"}, save_bailleur)},
      {"reviser_loyer", Answers::view, kLocal,
       "Révise le loyer d’un locataire sur un nouvel indice IRL, à partir du mois depuis "
       "(AAAA-MM ; par défaut l’anniversaire du bail), l’indice gardé sous son trimestre "
       "(« T2 2026 »).",
       takes<std::string, double, std::optional<std::string>, std::optional<std::string>>(
           {"id", "irl_nouveau", "depuis", "trimestre"},
           [](std::string id, double irl, std::optional<std::string> depuis,
              std::optional<std::string> trimestre, Context& c) {
             // reviser_loyer takes the context before the two optional values, while takes()
             // passes it last; the lambda puts them back in order.
             return reviser_loyer(id, irl, c, depuis, trimestre);
           })},
      {"changer_loyer", Answers::view, kLocal,
       "Un nouveau loyer et de nouvelles charges à partir du mois depuis (AAAA-MM).",
       takes<std::string, double, double, std::string>({"id", "loyer", "charges", "depuis"},
                                                       changer_loyer)},
      {"echeancier", Answers::value, kLocal,
       "L’échéancier du prêt d’un bien : échéance, intérêts, capital et restant dû par mois.",
       takes<std::string>({"id"}, [](std::string id, Context& c) { return echeancier(id, c); })},
      {"export_quittance_pdf", Answers::text, kLocal,
       "Écrit la quittance PDF d’un paiement dans exports/ et répond son chemin.",
       takes<std::string>({"paiementId"}, export_quittance_pdf)},
      {"export_annee", Answers::text, kLocal,
       "Écrit les chiffres de l’année (biens et paiements, CSV) dans exports/ et répond le dossier.",
       takes<std::int32_t>({"annee"}, export_annee)},
      {"bilan_annee", Answers::value, kLocal,
       "Les chiffres de l’année pour la déclaration des revenus fonciers.",
       takes<std::int32_t>({"annee"}, [](std::int32_t annee, Context& c) { return bilan_annee(annee, c); })},
      {"ouvrir_export", Answers::text, kLocal,
       "Ouvre un fichier de exports/ avec l’application du bureau.",
       takes<std::string>({"path"}, ouvrir_export)},
      {"afficher_export", Answers::text, kLocal,
       "Montre un fichier de exports/ dans le gestionnaire de fichiers.",
       takes<std::string>({"path"}, afficher_export)},
      {"ping_site", Answers::value, site("Ping du site…"),
       "Vérifie le lien avec le site.",
       takes_nothing(ping_site)},
      {"push_snapshot", Answers::value, site("Envoi de la sauvegarde…"),
       "Envoie le portefeuille au site.",
       takes_nothing(push_snapshot)},
      {"pull_snapshot", Answers::view, site("Lecture de la sauvegarde du site…"),
       "Reprend la sauvegarde du site, après une sauvegarde locale du portefeuille ; forcer : "
       "même si le portefeuille a changé pendant la lecture.",
       takes<std::optional<bool>>({"forcer"}, [](std::optional<bool> forcer, Context& c) {
         // Leaving `forcer` out, or sending null, means the same as false.
         return pull_snapshot(c, forcer.value_or(false));
       })},
      {"ask_velisse", Answers::value, site("Velisse lit…"),
       "Pose une question à Velisse, l’assistante ; répond sa réponse et la vue. local : sans "
       "le site, la réponse calculée sur le poste.",
       takes<std::string, std::optional<bool>>(
           {"message", "local"}, [](std::string m, std::optional<bool> local, Context& c) {
             // The function's default for `local` cannot serve here, since takes() passes every
             // value it has read; the lambda therefore supplies false itself and moves the context
             // to its place in the middle.
             return ask_velisse(m, c, local.value_or(false));
           })},
      {"fetch_brief", Answers::value, site("Lecture du brief du site…"),
       "Le brief de Velisse, du site ou local.",
       takes_nothing(fetch_brief)},
      {"export_quittance", Answers::text, kLocal,
       "Écrit une quittance texte d’un paiement dans exports/ et répond son chemin.",
       takes<std::string>({"paiementId"}, export_quittance)},
      {"update_paiement", Answers::view, kLocal,
       "Corrige un paiement.",
       takes<Paiement>({"payload"}, update_paiement)},
      {"delete_paiement", Answers::view, kLocal,
       "Supprime un paiement.",
       takes<std::string>({"id"}, [](std::string id, Context& c) { return delete_paiement(id, c); })},
      {"update_charge", Answers::view, kLocal,
       "Corrige une charge.",
       takes<Charge>({"payload"}, update_charge)},
      {"delete_charge", Answers::view, kLocal,
       "Supprime une charge.",
       takes<std::string>({"id"}, [](std::string id, Context& c) { return delete_charge(id, c); })},
      {"end_locataire", Answers::view, kLocal,
       "Termine le bail d’un locataire à une date (AAAA-MM-JJ) ; etat_des_lieux_conforme : "
       "l’état des lieux de sortie conforme à celui d’entrée (par défaut oui).",
       takes<std::string, std::string, std::optional<bool>>(
           {"id", "fin", "etat_des_lieux_conforme"},
           [](std::string id, std::string fin, std::optional<bool> conforme, Context& c) {
             // Passed on as an optional, not settled here with value_or: the command can still
             // tell an unanswered question from a "no".
             return end_locataire(id, fin, c, conforme);
           })},
      {"restore_snapshot", Answers::view, kLocal,
       "Reprend une sauvegarde locale de snapshots/, après une sauvegarde locale du portefeuille.",
       takes<std::string>({"nom"}, [](std::string nom, Context& c) { return restore_snapshot(nom, c); })},
      {"apercu_sauvegarde", Answers::value, site("Lecture de la sauvegarde du site…"),
       "Ce que laisserait la reprise de la sauvegarde du site, liste par liste, sans rien changer.",
       takes_nothing(apercu_sauvegarde)},
      {"export_sauvegarde", Answers::text, kLocal,
       "Écrit le portefeuille, sans le jeton, dans exports/ et répond son chemin.",
       takes_nothing(export_sauvegarde)},
      {"import_sauvegarde", Answers::view, kLocal,
       "Reprend le portefeuille d’un fichier de sauvegarde, après une sauvegarde locale.",
       takes<std::string>({"path"}, [](std::string path, Context& c) { return import_sauvegarde(path, c); })},
      {"restituer_depot", Answers::view, kLocal,
       "Enregistre la restitution du dépôt de garantie d’un bail terminé : sa date et ses retenues.",
       takes<std::string, std::string, std::optional<std::vector<Retenue>>>(
           {"id", "date", "retenues"},
           [](std::string id, std::string date, std::optional<std::vector<Retenue>> retenues,
              Context& c) {
             // No `retenues`, or null, becomes an empty list, so the command always receives a
             // list.
             return restituer_depot(id, date, retenues.value_or(std::vector<Retenue>{}), c);
           })},
      {"regularisation_charges", Answers::value, kLocal,
       "La régularisation des charges d’un locataire pour une année : provisions, charges "
       "récupérables, solde.",
       takes<std::string, std::int32_t>({"id", "annee"},
                                        [](std::string id, std::int32_t annee, Context& c) {
                                          return regularisation_charges(id, annee, c);
                                        })},
      {"export_avis_echeance", Answers::text, kLocal,
       "Écrit l’avis d’échéance d’un mois (PDF) dans exports/ et répond son chemin.",
       takes<std::string, std::uint32_t, std::int32_t>(
           {"id", "mois", "annee"},
           [](std::string id, std::uint32_t mois, std::int32_t annee, Context& c) {
             return export_avis_echeance(id, mois, annee, c);
           })},
      {"export_relance", Answers::text, kLocal,
       "Écrit la relance des loyers impayés (PDF) dans exports/ et répond son chemin.",
       takes<std::string>({"id"}, export_relance)},
      {"export_mise_en_demeure", Answers::text, kLocal,
       "Écrit la mise en demeure de payer (PDF) dans exports/ et répond son chemin.",
       takes<std::string>({"id"}, export_mise_en_demeure)},
      {"export_restitution_depot", Answers::text, kLocal,
       "Écrit le décompte de restitution du dépôt de garantie (PDF) et répond son chemin.",
       takes<std::string>({"id"}, export_restitution_depot)},
      {"export_regularisation", Answers::text, kLocal,
       "Écrit la régularisation des charges d’une année (PDF) et répond son chemin.",
       takes<std::string, std::int32_t>({"id", "annee"},
                                        [](std::string id, std::int32_t annee, Context& c) {
                                          return export_regularisation(id, annee, c);
                                        })},
      {"preparer_email", Answers::text, kLocal,
       "Ouvre le logiciel de messagerie avec un document de exports/ pour le locataire.",
       takes<std::string, std::string>({"path", "id"},
                                       [](std::string path, std::string id, Context& c) {
                                         return preparer_email(path, id, c);
                                       })},
      {"du_du_mois", Answers::value, kLocal,
       "Ce qu’un locataire doit pour un mois : loyer et charges du terme de ce mois, au prorata "
       "des jours du bail.",
       takes<std::string, std::uint32_t, std::int32_t>({"id", "mois", "annee"},
                                                       du_du_mois_command)},
      {"total_paiements", Answers::value, kLocal,
       "Le total des paiements que montre la liste (bien, locataire et année facultatifs).",
       takes<std::optional<std::string>, std::optional<std::string>, std::optional<std::int32_t>>(
           {"bien_id", "locataire_id", "annee"},
           [](std::optional<std::string> bien, std::optional<std::string> locataire,
              std::optional<std::int32_t> annee, Context& c) {
             // Any mix of the three parts may be given: with only `annee`, the filter's other two
             // fields keep their defaults.
             return total_paiements_command(list_filter_of(bien, locataire, annee), c);
           })},
      {"total_charges", Answers::value, kLocal,
       "Le total des charges que montre la liste (bien, locataire et année facultatifs).",
       takes<std::optional<std::string>, std::optional<std::string>, std::optional<std::int32_t>>(
           {"bien_id", "locataire_id", "annee"},
           [](std::optional<std::string> bien, std::optional<std::string> locataire,
              std::optional<std::int32_t> annee, Context& c) {
             return total_charges_command(list_filter_of(bien, locataire, annee), c);
           })},
      // The bank statement: read and matched, then the accepted matches saved.
      {"lire_releve", Answers::value, local("Lecture du relevé…"),
       "Lit un relevé bancaire (OFX, QFX, CAMT.053, CFONB 120, QIF, CSV) et propose le mois de "
       "loyer que paie chaque ligne, sans rien changer.",
       takes<std::string>({"path"}, [](std::string path, Context& c) { return lire_releve(path, c); })},
      {"rapprocher", Answers::view, kLocal,
       "Enregistre en une fois les paiements des lignes acceptées d’un relevé (lignes : ref, date, "
       "locataire_id, bien_id, mois, annee, montant).",
       Command{{{"lignes", "liste de rapprochements"}}, run_rapprocher}},
  };
  return table;
}

}  // namespace

// Looks only at the table and runs nothing. An unknown name gives false, which agrees with
// dispatch(): it answers such a request with an error and calls no command.
bool talks_to_site(std::string_view name) {
  for (const Entry& entry : command_table())
    if (entry.name == name) return entry.reach.site;
  return false;
}

CommandResult dispatch(const PageRequest& request, Context& ctx) {
  // The clock is read once: every rule of the command sees the same day.
  const FixedClock once(ctx.today());
  // A copy, so that the caller's context keeps its own clock. It matters for a command that reads
  // the day more than once: ask_velisse calls today() for the local answer and again for the view,
  // and both get the same date even if midnight passes while the site is being asked. The copy
  // points to `once`, which ends with this call, so a command must not keep the context or its
  // clock.
  Context command_ctx = ctx;
  command_ctx.clock = &once;
  // A plain search in table order with an exact comparison, case included. The handler also
  // receives the name, for use in its argument errors.
  for (const Entry& entry : command_table())
    if (entry.name == request.name) return entry.command.run(request.name, request.args, command_ctx);
  return fail("Commande inconnue : " + request.name);
}

// For callers that already hold the arguments as a JSON value: they are put in a PageRequest
// first, so both ways in share the same lookup, decoding and fixed clock.
CommandResult dispatch(std::string_view name, const nlohmann::json& args, Context& ctx) {
  return dispatch(PageRequest::make(std::string(name), args), ctx);
}

// The table as the documentation builders see it, without the handlers. It is copied from the
// entries once, at the first call, and the same list is returned afterwards, so callers may keep
// the reference. A new field of Entry reaches the generated texts only if it is added here too.
const std::vector<CommandDescription>& command_descriptions() {
  static const std::vector<CommandDescription> described = [] {
    std::vector<CommandDescription> all;
    for (const Entry& entry : command_table()) {
      all.push_back({entry.name, entry.command.arguments, entry.answers, entry.reach.site,
                     entry.reach.pending, entry.help});
    }
    return all;
  }();
  return described;
}

}  // namespace verandel
