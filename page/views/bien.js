// The property sheet and its tenant: each form edits one record. After the
// first save the form holds the id the backend gave, so the next save
// changes that record; "Nouveau bien" / "Nouveau locataire" start afresh.
import { ask } from "../dialog.js";
import { list, perform, redrawIfChanged, view } from "../store.js";
import {
  $, amountField, checkForm, clearErrorsOnInput, fillForm, fillSelect, fixed, linked,
  onSubmit, option, readForm, required, setStatus, show, showAmountsInFrench, text, textField,
  titleSelected,
} from "../ui.js";

const DELETE_QUESTION = "Supprimer ce bien ainsi que ses locataires, loyers et charges ?";
const EMAIL_REFUSED = "Adresse e-mail invalide (par exemple nom@exemple.fr).";

const BIEN_FIELDS = [
  textField("id", "bien-id"),
  textField("nom", "bien-nom", "", required("Indiquez le nom du bien.")),
  textField("type_bien", "bien-type", "appartement"),
  textField("adresse", "bien-adresse"),
  textField("ville", "bien-ville"),
  textField("code_postal", "bien-cp"),
  amountField("surface", "bien-surface"),
  amountField("prix_achat", "bien-prix"),
  amountField("credit_mensualite", "bien-credit"),
  textField("notes", "bien-notes"),
];

const emailCheck = (typed) =>
  typed.trim() === "" || /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(typed.trim()) ? "" : EMAIL_REFUSED;

export const LOC_FIELDS = [
  textField("id", "loc-id"),
  linked("bien_id", "bien-id"),
  textField("nom", "loc-nom", "", required("Indiquez le nom du locataire.")),
  textField("email", "loc-email", "", emailCheck),
  amountField("loyer", "loc-loyer"),
  amountField("charges", "loc-charges"),
  fixed("actif", true),
];

const bienId = () => $("bien-id").value;

// The tenants of the open property, the active ones first.
const tenantsOf = (id) => {
  const tenants = list("locataires").filter((l) => l && l.bien_id === id);
  return [...tenants.filter((l) => l.actif !== false), ...tenants.filter((l) => l.actif === false)];
};

// The property's tenants to choose from, the one in the form chosen.
const renderTenantChoice = () => {
  const tenants = tenantsOf(bienId());
  const choice = $("loc-pick");
  fillSelect(
    choice,
    [
      option("", "Nouveau locataire"),
      ...tenants.map((l) => option(l.id, l.actif === false ? `${text(l.nom)} (ancien)` : l.nom)),
    ],
    $("loc-id").value,
  );
};

const openTenant = (record) => {
  fillForm(LOC_FIELDS, record || {});
  renderTenantChoice();
};

export const openBien = (id) => {
  fillForm(BIEN_FIELDS, list("biens").find((b) => b && b.id === id) || {});
  openTenant(tenantsOf(id)[0]);
  show("bien");
};

const freshTenant = () => {
  $("form-loc").reset();
  // Hidden fields keep script-set values across reset().
  $("loc-id").value = "";
  openTenant({});
};

export const newBien = () => {
  $("form-bien").reset();
  $("bien-id").value = "";
  fillForm(BIEN_FIELDS, {});
  freshTenant();
  show("bien");
  $("bien-nom").focus();
};

// The id of the record a save just created: the one of the answer's list
// that the list before did not hold (a new record goes at the end).
const createdId = (before, after, belongs = () => true) => {
  const known = new Set(before.map((r) => r && r.id));
  for (let i = after.length - 1; i >= 0; i -= 1) {
    const record = after[i];
    if (record && !known.has(record.id) && belongs(record)) return text(record.id);
  }
  return "";
};

const saveBien = () => {
  if (!checkForm(BIEN_FIELDS)) return;
  const payload = readForm(BIEN_FIELDS);
  const before = list("biens");
  perform("save_bien", { payload }, {
    once: "form-bien",
    status: "Bien enregistré en local.",
    then: (answer) => {
      if (!payload.id) $("bien-id").value = createdId(before, list("biens"));
      renderTenantChoice();
    },
  });
};

const deleteBien = async () => {
  const id = bienId();
  if (!id) return;
  const confirmed = await ask({
    title: "Supprimer le bien",
    question: DELETE_QUESTION,
    details: [text((list("biens").find((b) => b && b.id === id) || {}).nom)].filter(Boolean),
    confirm: "Supprimer",
    cancel: "Annuler",
    danger: true,
  });
  if (!confirmed) return;
  perform("delete_bien", { id }, {
    once: "form-bien",
    busy: ["btn-del-bien"],
    status: "Bien supprimé.",
    then: () => {
      $("form-bien").reset();
      $("bien-id").value = "";
      freshTenant();
      show("today");
    },
  });
};

const saveLocataire = () => {
  if (!bienId()) {
    setStatus("Enregistrez d'abord le bien.");
    return;
  }
  if (!checkForm(LOC_FIELDS)) return;
  const payload = readForm(LOC_FIELDS);
  const before = list("locataires");
  perform("save_locataire", { payload }, {
    once: "form-loc",
    status: "Locataire enregistré.",
    then: () => {
      if (!payload.id) {
        const ofThisBien = (l) => l.bien_id === payload.bien_id;
        $("loc-id").value = createdId(before, list("locataires"), ofThisBien);
      }
      renderTenantChoice();
    },
  });
};

const pickTenant = () => {
  const id = $("loc-pick").value;
  if (!id) {
    freshTenant();
    return;
  }
  openTenant(list("locataires").find((l) => l && l.id === id));
};

// The forms hold what the user types: a new view does not overwrite them;
// only the choice of tenants follows the list.
export const render = () => {
  redrawIfChanged("loc-pick", [view().locataires], renderTenantChoice);
};

export const wire = () => {
  clearErrorsOnInput("form-bien");
  clearErrorsOnInput("form-loc");
  showAmountsInFrench(BIEN_FIELDS);
  showAmountsInFrench(LOC_FIELDS);
  $("btn-del-bien").addEventListener("click", deleteBien);
  $("btn-bien-nouveau").addEventListener("click", newBien);
  $("btn-loc-nouveau").addEventListener("click", () => {
    freshTenant();
    $("loc-nom").focus();
  });
  $("loc-pick").addEventListener("change", pickTenant);
  $("bien-type").addEventListener("change", () => titleSelected($("bien-type")));
  onSubmit("form-bien", saveBien);
  onSubmit("form-loc", saveLocataire);
};
