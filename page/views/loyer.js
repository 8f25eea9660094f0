// Rents and yearly charges: the payment form follows the chosen property's
// first tenant; the last payments each offer their receipt. Every payment
// and charge listed can be corrected in its form or deleted.
import { ask } from "../dialog.js";
import { exportQuittancePdf } from "../documents.js";
import { bienName, list, locName, perform, redrawIfChanged, view } from "../store.js";
import {
  $, currentMonth, el, fixed, num, numberField, onClickWithin, onSubmit, option, pad2, readForm,
  setStatus, text, textField,
} from "../ui.js";
import { amountText } from "./bien.js";

const PAY_ROWS_SHOWN = 20;

const PAY_FIELDS = [
  fixed("id", ""),
  textField("bien_id", "pay-bien"),
  textField("locataire_id", "pay-loc"),
  numberField("mois", "pay-mois"),
  numberField("annee", "pay-annee"),
  numberField("montant", "pay-montant"),
  fixed("statut", "paye"),
];

const CHARGE_FIELDS = [
  fixed("id", ""),
  textField("bien_id", "ch-bien"),
  textField("categorie", "ch-cat"),
  textField("libelle", "ch-lib"),
  numberField("montant", "ch-montant"),
];

const PAY_SUBMIT = "Marquer payé";
const CHARGE_SUBMIT = "Ajouter la charge";
const SAVE_CHANGE = "Enregistrer la modification";

// The payment and the charge being corrected in their forms, if any. Every
// render puts the forms back to a new record.
let editedPay = null;
let editedCharge = null;

const submitButton = (formId) => $(formId).querySelector("button[type=submit]");

const stopEditing = () => {
  editedPay = null;
  editedCharge = null;
  submitButton("form-pay").textContent = PAY_SUBMIT;
  submitButton("form-charge").textContent = CHARGE_SUBMIT;
};

// The selectors go back to the first property at every render; their
// options are only rebuilt when their lists changed, as a rebuilt list
// is measured and laid out again.
const renderBienSelectors = () => {
  redrawIfChanged("bien-selectors", [view().biens], () => {
    for (const id of ["pay-bien", "ch-bien"]) {
      $(id).replaceChildren(...list("biens").map((b) => option(b && b.id, b && b.nom)));
    }
  });
  for (const id of ["pay-bien", "ch-bien"]) {
    const select = $(id);
    if (select.options.length > 0) select.selectedIndex = 0;
  }
};

// The tenants of the chosen property; its current tenant is chosen first,
// one whose lease has ended stays listed for its late payments.
const fillLocs = () => {
  const bienId = $("pay-bien").value;
  const locs = list("locataires").filter((l) => l && l.bien_id === bienId);
  const select = $("pay-loc");
  redrawIfChanged("pay-loc", [view().locataires, bienId], () => {
    select.replaceChildren(...locs.map((l) => option(l.id, l.nom)));
  });
  const current = Math.max(0, locs.findIndex((l) => l.actif !== false));
  if (select.options.length > 0) select.selectedIndex = current;
  if (locs.length > 0) {
    $("pay-montant").value = String(num(locs[current].loyer) + num(locs[current].charges));
  }
};

const rowButton = (label, data, id) => {
  const button = el("button", "ghost", label);
  button.type = "button";
  button.dataset[data] = text(id);
  return button;
};

const rowActions = (...buttons) => {
  const actions = el("div", "actions");
  actions.append(...buttons);
  return actions;
};

const payText = (p) =>
  `${pad2(p.mois)}/${text(p.annee)} · ${bienName(p.bien_id)} · ` +
  `${locName(p.locataire_id)} · ${text(p.montant)} €`;

const payRow = (p) => {
  const row = el("div", "pay-row");
  row.append(
    el("span", "", payText(p)),
    rowActions(
      rowButton("Quittance", "quit", p.id),
      rowButton("Quittance PDF", "quitPdf", p.id),
      rowButton("Modifier", "edit", p.id),
      rowButton("Supprimer", "del", p.id),
    ),
  );
  return row;
};

const renderPayRows = () => {
  const rows = list("paiements").slice(-PAY_ROWS_SHOWN).reverse();
  $("pay-list").replaceChildren(...rows.map((p) => payRow(p || {})));
};

const chargeText = (c) =>
  `${bienName(c && c.bien_id)} · ${text(c && c.categorie)} · ${text(c && c.montant)} € / an`;

const renderChargeRows = () => {
  $("ch-list").replaceChildren(
    ...list("charges").map((c) => {
      const row = el("div", "pay-row");
      row.append(
        el("span", "", chargeText(c)),
        rowActions(rowButton("Modifier", "edit", c && c.id), rowButton("Supprimer", "del", c && c.id)),
      );
      return row;
    }),
  );
};

export const render = () => {
  stopEditing();
  renderBienSelectors();
  fillLocs();
  const now = currentMonth();
  $("pay-mois").value = String(now.mois);
  $("pay-annee").value = String(now.annee);
  renderPayRows();
  redrawIfChanged("ch-list", [view().charges, view().biens], renderChargeRows);
};

// ---- payments ----

const findById = (name, id) => list(name).find((r) => r && r.id === id);

// Another payment of that tenant for that month, if one is recorded.
const samePeriod = (payload, exceptId) =>
  list("paiements").find(
    (p) =>
      p &&
      p.id !== exceptId &&
      p.locataire_id === payload.locataire_id &&
      num(p.mois) === payload.mois &&
      num(p.annee) === payload.annee,
  );

const savePaiement = async () => {
  const edited = editedPay;
  const payload = readForm(PAY_FIELDS);
  if (edited) {
    payload.id = edited.id;
    payload.statut = text(edited.statut);
  }
  const already = samePeriod(payload, edited ? edited.id : undefined);
  if (already) {
    const yes = await ask({
      question:
        `Un paiement de ${amountText(already.montant)} € est déjà enregistré pour ` +
        `${locName(already.locataire_id)} en ${pad2(payload.mois)}/${payload.annee}. ` +
        "En ajouter un autre ?",
      confirm: edited ? "Enregistrer" : "Ajouter",
    });
    if (!yes) return;
  }
  if (edited) {
    perform("update_paiement", { payload }, { status: "Paiement modifié." });
  } else {
    perform("save_paiement", { payload }, { status: "Paiement enregistré en local." });
  }
};

const editPaiement = (id) => {
  const p = findById("paiements", id);
  if (!p) return;
  $("pay-bien").value = text(p.bien_id);
  fillLocs();
  const select = $("pay-loc");
  if (![...select.options].some((o) => o.value === text(p.locataire_id))) {
    select.append(option(p.locataire_id, locName(p.locataire_id) || p.locataire_id));
  }
  select.value = text(p.locataire_id);
  $("pay-mois").value = text(p.mois);
  $("pay-annee").value = text(p.annee);
  $("pay-montant").value = text(p.montant);
  stopEditing();
  editedPay = p;
  submitButton("form-pay").textContent = SAVE_CHANGE;
  setStatus(`Paiement ${payText(p)} : corrigez-le puis enregistrez.`);
  $("pay-montant").focus();
};

const deletePaiement = async (id) => {
  const p = findById("paiements", id);
  if (!p) return;
  const yes = await ask({
    question: `Supprimer le paiement ${payText(p)} ?`,
    confirm: "Supprimer",
    cancel: "Annuler",
    danger: true,
  });
  if (yes) perform("delete_paiement", { id }, { status: "Paiement supprimé." });
};

// ---- charges ----

const saveCharge = () => {
  const payload = readForm(CHARGE_FIELDS);
  if (editedCharge) {
    payload.id = editedCharge.id;
    perform("update_charge", { payload }, { status: "Charge modifiée." });
    return;
  }
  perform("save_charge", { payload }, {
    status: "Charge enregistrée (étalée / 12 dans le cash-flow).",
  });
};

const editCharge = (id) => {
  const c = findById("charges", id);
  if (!c) return;
  $("ch-bien").value = text(c.bien_id);
  $("ch-cat").value = text(c.categorie);
  $("ch-lib").value = text(c.libelle);
  $("ch-montant").value = text(c.montant);
  stopEditing();
  editedCharge = c;
  submitButton("form-charge").textContent = SAVE_CHANGE;
  setStatus(`Charge ${chargeText(c)} : corrigez-la puis enregistrez.`);
  $("ch-montant").focus();
};

const deleteCharge = async (id) => {
  const c = findById("charges", id);
  if (!c) return;
  const yes = await ask({
    question: `Supprimer la charge ${chargeText(c)} ?`,
    confirm: "Supprimer",
    cancel: "Annuler",
    danger: true,
  });
  if (yes) perform("delete_charge", { id }, { status: "Charge supprimée." });
};

const exportQuittance = (paiementId) =>
  perform("export_quittance", { paiementId }, {
    view: null,
    status: (path) => `Quittance écrite : ${text(path)}`,
  });

export const wire = () => {
  $("pay-bien").addEventListener("change", fillLocs);
  onSubmit("form-pay", savePaiement);
  onSubmit("form-charge", saveCharge);
  onClickWithin($("pay-list"), "button[data-quit]", (button) =>
    exportQuittance(button.dataset.quit),
  );
  onClickWithin($("pay-list"), "button[data-edit]", (button) => editPaiement(button.dataset.edit));
  onClickWithin($("pay-list"), "button[data-del]", (button) => deletePaiement(button.dataset.del));
  onClickWithin($("ch-list"), "button[data-edit]", (button) => editCharge(button.dataset.edit));
  onClickWithin($("ch-list"), "button[data-del]", (button) => deleteCharge(button.dataset.del));
  onClickWithin($("pay-list"), "button[data-quit-pdf]", (button) =>
    exportQuittancePdf(button.dataset.quitPdf),
  );
};
