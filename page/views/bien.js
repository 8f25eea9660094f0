// The property sheet and its tenant: both forms are filled from the view and
// read back into the payloads from the same field tables.
import { list, perform } from "../store.js";
import {
  $, fillForm, fixed, linked, numberField, onSubmit, readForm, setStatus, show, textField,
} from "../ui.js";

const DELETE_QUESTION = "Supprimer ce bien ainsi que ses locataires, loyers et charges ?";

const BIEN_FIELDS = [
  textField("id", "bien-id"),
  textField("nom", "bien-nom"),
  textField("type_bien", "bien-type", "appartement"),
  textField("adresse", "bien-adresse"),
  textField("ville", "bien-ville"),
  textField("code_postal", "bien-cp"),
  numberField("surface", "bien-surface"),
  numberField("prix_achat", "bien-prix"),
  numberField("credit_mensualite", "bien-credit"),
  textField("notes", "bien-notes"),
];

const LOC_FIELDS = [
  textField("id", "loc-id"),
  linked("bien_id", "bien-id"),
  textField("nom", "loc-nom"),
  textField("email", "loc-email"),
  numberField("loyer", "loc-loyer"),
  numberField("charges", "loc-charges"),
  fixed("actif", true),
];

const bienId = () => $("bien-id").value;

export const openBien = (id) => {
  fillForm(BIEN_FIELDS, list("biens").find((b) => b && b.id === id) || {});
  fillForm(LOC_FIELDS, list("locataires").find((l) => l && l.bien_id === id) || {});
  show("bien");
};

export const newBien = () => {
  $("form-bien").reset();
  $("form-loc").reset();
  // Hidden fields keep script-set values across reset().
  $("bien-id").value = "";
  $("loc-id").value = "";
  show("bien");
};

const saveBien = () =>
  perform("save_bien", { payload: readForm(BIEN_FIELDS) }, {
    status: "Bien enregistré en local.",
    then: () => show("today"),
  });

const deleteBien = () => {
  const id = bienId();
  if (!id) return;
  if (!window.confirm(DELETE_QUESTION)) return;
  perform("delete_bien", { id }, { then: () => show("today") });
};

const saveLocataire = () => {
  if (!bienId()) {
    setStatus("Enregistrez d'abord le bien.");
    return;
  }
  perform("save_locataire", { payload: readForm(LOC_FIELDS) }, {
    status: "Locataire enregistré.",
  });
};

export const render = () => {};

export const wire = () => {
  $("btn-del-bien").addEventListener("click", deleteBien);
  onSubmit("form-bien", saveBien);
  onSubmit("form-loc", saveLocataire);
};
