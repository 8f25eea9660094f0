/*
 * Gives compile-time code a way to go from a record type to its JSON keys and member pointers.
 * Schema<R>::fields is a constexpr array of FieldSpec<R>; walking it and visiting each entry's
 * member variant yields the typed member to read or write. When that member is itself a record or
 * a list of records, its own Schema takes over, so AppState reaches Retenue through Locataire and
 * DepotRestitution. The tables hold no run-time state.
 */
#pragma once
// The one description of each record: its fields, in the order the state
// file writes them and positional arrays list them, with whether reading
// requires them and whether writing leaves them out at their default. The
// reader, the state writer, the snapshot and the view all walk these tables:
// a new field touches its record and its table only.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/records.h"

namespace verandel::json_detail {

// One alternative for each value type a field may have. Pointers to members of different types
// don't convert to one another, so `&Bien::surface` selects its alternative by exact type. A field
// of a new type needs an alternative here, and then every exhaustive visitor must handle it.
template <class R>
using Member = std::variant<std::string R::*, double R::*, std::uint32_t R::*, std::int32_t R::*,
                            bool R::*, SyncState R::*, Bailleur R::*, std::vector<Bien> R::*,
                            std::vector<Locataire> R::*, std::vector<Paiement> R::*,
                            std::vector<Charge> R::*, std::vector<ChatTurn> R::*,
                            std::vector<LoyerAnterieur> R::*, std::vector<Retenue> R::*,
                            DepotRestitution R::*, IrlIndices R::*>;

// An aggregate filled by position: the trailing `true, false` in a table row means only_when_set,
// then positional. Reordering these members would change the meaning of every row.
template <class R>
struct FieldSpec {
  std::string_view key;
  // No table sets this together with only_when_set: such a field would be left out at its default,
  // and the written file would then be refused for lacking it.
  bool required;
  Member<R> member;
  // Written (state file, snapshot) only when it differs from its default, so
  // that files which never use it keep their bytes. The view always has it.
  bool only_when_set = false;
  // Taken by a record written as an array (the site's compact form); the
  // members of the dated ledger and after are read by name only.
  bool positional = true;
};

// The value a record's field has in a default-made record.
template <class R, auto Member>
const auto& default_of() {
  // Each pair of record and member gets its own blank record, built on the first call and kept
  // until the program ends, so the returned reference stays valid. R must be
  // default-constructible.
  static const R blank{};
  return blank.*Member;
}

// Left undefined on purpose of the concept below: a type without a specialization is incomplete
// here, so asking for its `fields` fails quietly.
template <class R>
struct Schema;

// A specialization must be visible before the concept is first tested for its type, since the
// answer must not change later in the program.
template <class R>
concept Record = requires { Schema<R>::fields; };

// A list of records (a member that holds earlier terms, deductions, …).
template <class T>
inline constexpr bool is_record_list = false;
// Matches the plain vector type only: a const or reference type gives false, so strip qualifiers
// before asking.
template <Record R>
inline constexpr bool is_record_list<std::vector<R>> = true;

template <>
struct Schema<SyncState> {
  static constexpr std::string_view name = "SyncState";
  static constexpr std::array<FieldSpec<SyncState>, 5> fields{{
      {"base_url", false, &SyncState::base_url},
      {"token", false, &SyncState::token},
      {"last_ping", false, &SyncState::last_ping},
      {"last_error", false, &SyncState::last_error},
      {"last_sync", false, &SyncState::last_sync},
  }};
};

template <>
struct Schema<Bien> {
  static constexpr std::string_view name = "Bien";
  // The first ten rows are positional, so in an array `id` is element 0 and `notes` element 9; the
  // last seven are read by name. Inserting a row among the first ten would shift the meaning of
  // existing arrays. The array size must follow the rows: too small fails to compile, too large
  // adds a blank row with an empty key and a null member pointer.
  static constexpr std::array<FieldSpec<Bien>, 17> fields{{
      {"id", true, &Bien::id},
      {"nom", true, &Bien::nom},
      {"type_bien", false, &Bien::type_bien},
      {"adresse", false, &Bien::adresse},
      {"ville", false, &Bien::ville},
      {"code_postal", false, &Bien::code_postal},
      {"surface", false, &Bien::surface},
      {"prix_achat", false, &Bien::prix_achat},
      {"credit_mensualite", false, &Bien::credit_mensualite},
      {"notes", false, &Bien::notes},
      {"credit_capital", false, &Bien::credit_capital, true, false},
      {"credit_taux", false, &Bien::credit_taux, true, false},
      {"credit_duree", false, &Bien::credit_duree, true, false},
      {"credit_debut", false, &Bien::credit_debut, true, false},
      {"meuble", false, &Bien::meuble, true, false},
      {"dpe_classe", false, &Bien::dpe_classe, true, false},
      {"dpe_date", false, &Bien::dpe_date, true, false},
  }};
};

template <>
struct Schema<LoyerAnterieur> {
  static constexpr std::string_view name = "LoyerAnterieur";
  static constexpr std::array<FieldSpec<LoyerAnterieur>, 3> fields{{
      {"jusqu_a", true, &LoyerAnterieur::jusqu_a},
      {"loyer", true, &LoyerAnterieur::loyer},
      {"charges", false, &LoyerAnterieur::charges},
  }};
};

template <>
struct Schema<Retenue> {
  static constexpr std::string_view name = "Retenue";
  static constexpr std::array<FieldSpec<Retenue>, 2> fields{{
      {"libelle", false, &Retenue::libelle},
      {"montant", true, &Retenue::montant},
  }};
};

template <>
struct Schema<DepotRestitution> {
  static constexpr std::string_view name = "DepotRestitution";
  // `date` is required only once the object is present; the tenant's `depot_restitution` may
  // itself be absent.
  static constexpr std::array<FieldSpec<DepotRestitution>, 2> fields{{
      {"date", true, &DepotRestitution::date},
      {"retenues", false, &DepotRestitution::retenues},
  }};
};

template <>
struct Schema<Locataire> {
  static constexpr std::string_view name = "Locataire";
  // Twelve positional rows, then seven by name. `debut` to `revise_le` are left out at their
  // default when written by name, yet keep their array places 7 to 11.
  static constexpr std::array<FieldSpec<Locataire>, 19> fields{{
      {"id", true, &Locataire::id},
      {"bien_id", true, &Locataire::bien_id},
      {"nom", true, &Locataire::nom},
      {"email", false, &Locataire::email},
      {"loyer", false, &Locataire::loyer},
      {"charges", false, &Locataire::charges},
      {"actif", false, &Locataire::actif},
      {"debut", false, &Locataire::debut, true},
      {"fin", false, &Locataire::fin, true},
      {"depot", false, &Locataire::depot, true},
      {"irl_reference", false, &Locataire::irl_reference, true},
      {"revise_le", false, &Locataire::revise_le, true},
      {"loyers_anterieurs", false, &Locataire::loyers_anterieurs, true, false},
      {"suivi_depuis", false, &Locataire::suivi_depuis, true, false},
      {"jour_echeance", false, &Locataire::jour_echeance, true, false},
      {"ref_virement", false, &Locataire::ref_virement, true, false},
      {"edl_conforme", false, &Locataire::edl_conforme, true, false},
      {"depot_restitution", false, &Locataire::depot_restitution, true, false},
      {"irl_trimestre", false, &Locataire::irl_trimestre, true, false},
  }};
};

template <>
struct Schema<Paiement> {
  static constexpr std::string_view name = "Paiement";
  static constexpr std::array<FieldSpec<Paiement>, 9> fields{{
      {"id", true, &Paiement::id},
      {"bien_id", true, &Paiement::bien_id},
      {"locataire_id", true, &Paiement::locataire_id},
      {"mois", true, &Paiement::mois},
      {"annee", true, &Paiement::annee},
      {"montant", true, &Paiement::montant},
      {"statut", false, &Paiement::statut},
      {"ref_banque", false, &Paiement::ref_banque, true, false},
      {"date", false, &Paiement::date, true, false},
  }};
};

template <>
struct Schema<Charge> {
  static constexpr std::string_view name = "Charge";
  // Unlike a payment's `annee`, which is required and positional, this one is optional and read by
  // name only.
  static constexpr std::array<FieldSpec<Charge>, 7> fields{{
      {"id", true, &Charge::id},
      {"bien_id", true, &Charge::bien_id},
      {"categorie", false, &Charge::categorie},
      {"libelle", false, &Charge::libelle},
      {"montant", true, &Charge::montant},
      {"annee", false, &Charge::annee, true, false},
      {"recuperable", false, &Charge::recuperable, true, false},
  }};
};

template <>
struct Schema<ChatTurn> {
  static constexpr std::string_view name = "ChatTurn";
  static constexpr std::array<FieldSpec<ChatTurn>, 2> fields{{
      {"role", true, &ChatTurn::role},
      {"text", true, &ChatTurn::text},
  }};
};

template <>
struct Schema<Bailleur> {
  static constexpr std::string_view name = "Bailleur";
  static constexpr std::array<FieldSpec<Bailleur>, 3> fields{{
      {"nom", false, &Bailleur::nom},
      {"adresse", false, &Bailleur::adresse},
      {"ville", false, &Bailleur::ville},
  }};
};

template <>
struct Schema<AppState> {
  static constexpr std::string_view name = "AppState";
  // `sync` is the one required key, and since no SyncState field is required, `{"sync": {}}` meets
  // these tables while `{}` does not.
  static constexpr std::array<FieldSpec<AppState>, 8> fields{{
      {"sync", true, &AppState::sync},
      {"biens", false, &AppState::biens},
      {"locataires", false, &AppState::locataires},
      {"paiements", false, &AppState::paiements},
      {"charges", false, &AppState::charges},
      {"chat", false, &AppState::chat},
      {"bailleur", false, &AppState::bailleur, true},
      {"irl_indices", false, &AppState::irl_indices, true, false},
  }};
};

}  // namespace verandel::json_detail
