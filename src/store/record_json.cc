// Records as in-memory JSON objects, with the state file's keys and values.
#include "store/json_writer.h"

namespace verandel {

nlohmann::json to_json(const Bien& b) {
  return {{"id", b.id},
          {"nom", b.nom},
          {"type_bien", b.type_bien},
          {"adresse", b.adresse},
          {"ville", b.ville},
          {"code_postal", b.code_postal},
          {"surface", b.surface},
          {"prix_achat", b.prix_achat},
          {"credit_mensualite", b.credit_mensualite},
          {"notes", b.notes}};
}

nlohmann::json to_json(const Locataire& l) {
  return {{"id", l.id},         {"bien_id", l.bien_id}, {"nom", l.nom},    {"email", l.email},
          {"loyer", l.loyer},   {"charges", l.charges}, {"actif", l.actif}};
}

nlohmann::json to_json(const Paiement& p) {
  return {{"id", p.id},     {"bien_id", p.bien_id}, {"locataire_id", p.locataire_id},
          {"mois", p.mois}, {"annee", p.annee},     {"montant", p.montant},
          {"statut", p.statut}};
}

nlohmann::json to_json(const Charge& c) {
  return {{"id", c.id},
          {"bien_id", c.bien_id},
          {"categorie", c.categorie},
          {"libelle", c.libelle},
          {"montant", c.montant}};
}

nlohmann::json to_json(const ChatTurn& t) { return {{"role", t.role}, {"text", t.text}}; }

}  // namespace verandel
