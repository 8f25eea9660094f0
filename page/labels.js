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
