// The landlord as the receipts name them: name, address and the town where
// receipts are signed.
import { perform, redrawIfChanged, section, view } from "../store.js";
import { fillForm, onSubmit, readForm, textField } from "../ui.js";

const BAILLEUR_FIELDS = [
  textField("nom", "bailleur-nom"),
  textField("adresse", "bailleur-adresse"),
  textField("ville", "bailleur-ville"),
];

// Filled again only when the landlord changed, not while it is being typed.
export const render = () => {
  redrawIfChanged("form-bailleur", [view().bailleur], () =>
    fillForm(BAILLEUR_FIELDS, section("bailleur")),
  );
};

const saveBailleur = () =>
  perform("save_bailleur", { payload: readForm(BAILLEUR_FIELDS) }, {
    status: "Bailleur enregistré : il figure sur les quittances.",
  });

export const wire = () => {
  onSubmit("form-bailleur", saveBailleur);
};
