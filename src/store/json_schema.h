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

template <class R>
using Member = std::variant<std::string R::*, double R::*, std::uint32_t R::*, std::int32_t R::*,
                            bool R::*, SyncState R::*, Bailleur R::*, std::vector<Bien> R::*,
                            std::vector<Locataire> R::*, std::vector<Paiement> R::*,
                            std::vector<Charge> R::*, std::vector<ChatTurn> R::*>;

template <class R>
struct FieldSpec {
  std::string_view key;
  bool required;
  Member<R> member;
  // Written (state file, snapshot) only when it differs from its default, so
  // that files which never use it keep their bytes. The view always has it.
  bool only_when_set = false;
};

// The value a record's field has in a default-made record.
template <class R, auto Member>
const auto& default_of() {
  static const R blank{};
  return blank.*Member;
}

template <class R>
struct Schema;

template <class R>
concept Record = requires { Schema<R>::fields; };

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
  static constexpr std::array<FieldSpec<Bien>, 10> fields{{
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
  }};
};

template <>
struct Schema<Locataire> {
  static constexpr std::string_view name = "Locataire";
  static constexpr std::array<FieldSpec<Locataire>, 12> fields{{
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
  }};
};

template <>
struct Schema<Paiement> {
  static constexpr std::string_view name = "Paiement";
  static constexpr std::array<FieldSpec<Paiement>, 7> fields{{
      {"id", true, &Paiement::id},
      {"bien_id", true, &Paiement::bien_id},
      {"locataire_id", true, &Paiement::locataire_id},
      {"mois", true, &Paiement::mois},
      {"annee", true, &Paiement::annee},
      {"montant", true, &Paiement::montant},
      {"statut", false, &Paiement::statut},
  }};
};

template <>
struct Schema<Charge> {
  static constexpr std::string_view name = "Charge";
  static constexpr std::array<FieldSpec<Charge>, 5> fields{{
      {"id", true, &Charge::id},
      {"bien_id", true, &Charge::bien_id},
      {"categorie", false, &Charge::categorie},
      {"libelle", false, &Charge::libelle},
      {"montant", true, &Charge::montant},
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
  static constexpr std::array<FieldSpec<AppState>, 7> fields{{
      {"sync", true, &AppState::sync},
      {"biens", false, &AppState::biens},
      {"locataires", false, &AppState::locataires},
      {"paiements", false, &AppState::paiements},
      {"charges", false, &AppState::charges},
      {"chat", false, &AppState::chat},
      {"bailleur", false, &AppState::bailleur, true},
  }};
};

}  // namespace verandel::json_detail
