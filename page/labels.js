// The French names of the codes the view carries: what the page shows in
// place of "relancer_vacants" or "taxe_fonciere". A code without a name
// shows as it is stored (a category typed elsewhere, for instance).

export const NEXT_ACTION_LABELS = {
  ajouter_premier_bien: "Ajouter un premier bien",
  relancer_vacants: "Relancer les vacants",
  encaisser_loyers_du_mois: "Encaisser les loyers du mois",
  rien_de_bloquant: "Rien de bloquant",
};

export const CHARGE_CATEGORY_LABELS = {
  taxe_fonciere: "Taxe foncière",
  copro: "Copropriété",
  travaux: "Travaux",
  assurance_pno: "Assurance PNO",
  autre: "Autre",
};

const labelIn = (table) => (code) => {
  const key = code === undefined || code === null ? "" : String(code);
  return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : key;
};

export const nextActionLabel = labelIn(NEXT_ACTION_LABELS);
export const chargeCategoryLabel = labelIn(CHARGE_CATEGORY_LABELS);

// A payment's state in the lists, and a month owed with nothing received.
export const STATUT_LABELS = {
  paye: "Payé",
  partiel: "Partiel",
  impaye: "Impayé",
};
export const statutLabel = labelIn(STATUT_LABELS);

// "reçu d'Aurélie", "quittance d'Émile", "reçu de Paul": the elision before
// a vowel or a mute h.
export const ofName = (word, name) => {
  const n = String(name ?? "");
  return /^[aeiouhàâäéèêëîïôöùûüœæ]/i.test(n) ? `${word} d'${n}` : `${word} de ${n}`;
};

// Why a local snapshot was taken, from its file name
// ("state-20260315-130509.pull.json"); "" for a name without a reason.
export const SNAPSHOT_REASON_LABELS = {
  pull: "avant récupération du site",
  restore: "avant restauration",
  import: "avant import",
};
export const snapshotReason = (nom) => {
  const found = /\.([a-z]+)\.json$/.exec(String(nom ?? ""));
  return found && Object.prototype.hasOwnProperty.call(SNAPSHOT_REASON_LABELS, found[1])
    ? SNAPSHOT_REASON_LABELS[found[1]]
    : "";
};
