// Rents and yearly charges. The forms keep the property (and tenant) the
// user works on across saves; the payment list shows every payment, newest
// period first, filtered, drawing only the rows in sight. Every payment and
// charge listed can be corrected in its form or deleted.
import { amountForField, amountText, formatAmount } from "../amount.js";
import { ask } from "../dialog.js";
import { exportQuittancePdf } from "../documents.js";
import { chargeCategoryLabel } from "../labels.js";
import {
  bienName, byId, isRunning, list, locName, perform, redrawIfChanged, view,
} from "../store.js";
import {
  $, amountField, checkForm, clearErrorsOnInput, clearFieldError, currentMonth, el, fillSelect,
  fixed, num, onClickWithin, onSubmit, option, pad2, readForm, required, setStatus, setText,
  showAmountsInFrench, showFailure, text, textField, titleSelected, wholeField, windowedList,
} from "../ui.js";
import { owedMonths } from "./bien.js";

// ---- the forms ----

// A year on four digits, from 1900 to next year: a rent is not paid
// further ahead than that.
const yearField = (key, id) => ({
  key,
  id,
  blank: "",
  read: (node) => Number(node.value.trim()),
  check: (typed) => {
    const last = currentMonth().annee + 1;
    const year = typed.trim();
    const refused = `Indiquez l'année sur quatre chiffres, de 1900 à ${last}.`;
    return /^\d{4}$/.test(year) && Number(year) >= 1900 && Number(year) <= last ? "" : refused;
  },
});

const PAY_FIELDS = [
  fixed("id", ""),
  textField("bien_id", "pay-bien", "", required("Ajoutez d'abord un bien.")),
  textField("locataire_id", "pay-loc", "",
            required("Ce bien n'a pas de locataire actif : enregistrez-le dans sa fiche.")),
  wholeField("mois", "pay-mois", { min: 1, max: 12, refused: "Le mois va de 1 à 12." }),
  yearField("annee", "pay-annee"),
  amountField("montant", "pay-montant", { negative: true, needed: "Indiquez le montant reçu." }),
  fixed("statut", "paye"),
];

const CHARGE_FIELDS = [
  fixed("id", ""),
  textField("bien_id", "ch-bien", "", required("Ajoutez d'abord un bien.")),
  textField("categorie", "ch-cat"),
  textField("libelle", "ch-lib"),
  amountField("montant", "ch-montant", { needed: "Indiquez le montant annuel." }),
];

const PAY_SUBMIT = "Marquer payé";
const CHARGE_SUBMIT = "Ajouter la charge";
const SAVE_CHANGE = "Enregistrer la modification";

// The payment and the charge being corrected in their forms, if any: the
// next save of that form replaces the record instead of adding one.
let editedPay = null;
let editedCharge = null;

const showEditing = (form, editing, submitText) => {
  $(`${form}-save`).textContent = editing ? SAVE_CHANGE : submitText;
  $(`${form}-cancel`).hidden = !editing;
};

const stopEditingPay = () => {
  editedPay = null;
  showEditing("form-pay", false, PAY_SUBMIT);
};

const stopEditingCharge = () => {
  editedCharge = null;
  showEditing("form-charge", false, CHARGE_SUBMIT);
};

const isActive = (loc) => loc && loc.actif !== false;
const rentOf = (loc) => (loc ? num(loc.loyer) + num(loc.charges) : 0);

const selectedTenant = () => byId("locataires").get($("pay-loc").value);

// The amount follows the tenant chosen: their rent and charges.
const suggestAmount = () => {
  const loc = selectedTenant();
  if (loc) $("pay-montant").value = amountForField(rentOf(loc)) || "0";
};

// The active tenants are offered for a new payment, then those whose lease
// has ended and who still owe, for their late rents (an old tenant who owes
// nothing is not offered); a payment being corrected keeps its own tenant.
const fillLocs = ({ suggest }) => {
  const bienId = $("pay-bien").value;
  const before = $("pay-loc").value;
  const editedLoc = editedPay && text(editedPay.bien_id) === bienId ? editedPay.locataire_id : null;
  const ofBien = list("locataires").filter((l) => l && l.bien_id === bienId);
  const former = ofBien.filter(
    (l) => !isActive(l) && (owedMonths(l).length > 0 || l.id === editedLoc),
  );
  const options = [
    ...ofBien.filter(isActive).map((l) => option(l.id, l.nom)),
    ...former.map((l) => option(l.id, `${text(l.nom)} (ancien)`)),
  ];
  if (editedLoc !== null && !ofBien.some((l) => l.id === editedLoc)) {
    options.push(option(editedLoc, locName(editedLoc) || editedLoc));
  }
  const chosen = fillSelect($("pay-loc"), options);
  if (suggest || chosen !== before) suggestAmount();
};

const bienOptions = () => list("biens").map((b) => option(b && b.id, b && b.nom));

const renderForms = () => {
  // A record corrected in a form and gone since (deleted) is no longer
  // corrected: the form adds again.
  if (editedPay && !byId("paiements").has(editedPay.id)) stopEditingPay();
  if (editedCharge && !byId("charges").has(editedCharge.id)) stopEditingCharge();
  redrawIfChanged("bien-selectors", [view().biens], () => {
    fillSelect($("pay-bien"), bienOptions());
    fillSelect($("ch-bien"), bienOptions());
  });
  redrawIfChanged("pay-loc", [view().locataires, $("pay-bien").value, editedPay], () =>
    fillLocs({ suggest: $("pay-montant").value === "" }),
  );
  // The period is today's until the user types another.
  const now = currentMonth();
  if ($("pay-mois").value === "") $("pay-mois").value = String(now.mois);
  if ($("pay-annee").value === "") $("pay-annee").value = String(now.annee);
};

// ---- the payment list ----

// The list's box shows ten rows; only those and a few around are drawn.
const payList = windowedList($("pay-list"), {
  rowHeight: 44,
  rowsInSight: 10,
  drawRow: payRow,
});

// The payments newest period first; within a period the last entered first.
const sortedPayments = (() => {
  let from = null;
  let sorted = [];
  return () => {
    const paiements = list("paiements");
    if (paiements === from) return sorted;
    const count = paiements.length;
    const keys = new Float64Array(count);
    const order = new Array(count);
    for (let i = 0; i < count; i += 1) {
      const p = paiements[i];
      keys[i] = p ? num(p.annee) * 12 + num(p.mois) : -Infinity;
      order[i] = count - 1 - i;
    }
    order.sort((a, b) => keys[b] - keys[a] || b - a);
    sorted = order.map((i) => paiements[i] || {});
    from = paiements;
    return sorted;
  };
})();

const ALL = "";
const filters = () => ({
  bien: $("pay-filter-bien").value,
  loc: $("pay-filter-loc").value,
  annee: $("pay-filter-annee").value,
});

const renderFilters = () => {
  redrawIfChanged("pay-filter-bien", [view().biens], () => {
    fillSelect($("pay-filter-bien"), [option(ALL, "Tous les biens"), ...bienOptions()]);
  });
  const bien = $("pay-filter-bien").value;
  redrawIfChanged("pay-filter-loc", [view().locataires, bien], () => {
    const locs = list("locataires").filter((l) => l && (bien === ALL || l.bien_id === bien));
    fillSelect($("pay-filter-loc"), [
      option(ALL, "Tous les locataires"),
      ...locs.map((l) => option(l.id, isActive(l) ? l.nom : `${text(l.nom)} (ancien)`)),
    ]);
  });
  // A new payment seldom brings a new year: the choices are only rebuilt
  // when the years differ.
  redrawIfChanged("pay-filter-annee", [view().paiements], () => {
    const seen = new Set();
    for (const p of list("paiements")) if (p) seen.add(num(p.annee));
    const years = [...seen].sort((a, b) => b - a).map(String);
    redrawIfChanged("pay-filter-annee-years", [years.join(" ")], () => {
      fillSelect($("pay-filter-annee"), [
        option(ALL, "Toutes les années"),
        ...years.map((y) => option(y, y)),
      ]);
    });
  });
};

const payLabel = (p) =>
  `${pad2(p.mois)}/${text(p.annee)} · ${bienName(p.bien_id)} · ` +
  `${locName(p.locataire_id)} · ${formatAmount(p.montant)} €`;

const rowButton = (label, data, id) => {
  const button = el("button", "ghost", label);
  button.type = "button";
  button.dataset[data] = text(id);
  return button;
};

const rowActions = (...buttons) => {
  const actions = el("div", "pay-actions");
  actions.append(...buttons);
  return actions;
};

// The payment being saved is shown at once, in its place, until the
// backend's answer replaces it (or its failure takes it away); it has no
// id yet, so no action of its own.
let saving = null;
const SAVING_NOTE = " · enregistrement…";

function payRow(p) {
  const row = el("div", p === saving ? "pay-row saving" : "pay-row");
  const label = p === saving ? payLabel(p) + SAVING_NOTE : payLabel(p);
  const span = el("span", "", label);
  span.title = label;
  if (p === saving) {
    row.append(span);
    return row;
  }
  row.append(
    span,
    rowActions(
      rowButton("Quittance", "quit", p.id),
      rowButton("Quittance PDF", "quitPdf", p.id),
      rowButton("Modifier", "edit", p.id),
      rowButton("Supprimer", "del", p.id),
    ),
  );
  return row;
}

const countLine = (count, all) => {
  const word = (n) => `${n.toLocaleString("fr-FR")} paiement${n > 1 ? "s" : ""}`;
  if (all === 0) return "Aucun paiement enregistré.";
  if (count === all) return word(all);
  return `${word(count)} sur ${all.toLocaleString("fr-FR")}`;
};

// The list with the payment being saved in its place: first of its period.
const withSaving = (shown) => {
  const key = (p) => num(p.annee) * 12 + num(p.mois);
  let at = 0;
  while (at < shown.length && key(shown[at]) > key(saving)) at += 1;
  return [...shown.slice(0, at), saving, ...shown.slice(at)];
};

const renderPayList = (moved) => {
  const { bien, loc, annee } = filters();
  const all = sortedPayments();
  const sources = [all, view().biens, view().locataires, bien, loc, annee, saving];
  redrawIfChanged("pay-list", sources, () => {
    const kept = (p) =>
      (bien === ALL || p.bien_id === bien) &&
      (loc === ALL || p.locataire_id === loc) &&
      (annee === ALL || String(num(p.annee)) === annee);
    const shown = bien === ALL && loc === ALL && annee === ALL ? all : all.filter(kept);
    payList.show(saving && kept(saving) ? withSaving(shown) : shown, { toTop: moved });
    setText($("pay-count"), countLine(shown.length, all.length));
  });
};

const onFilter = () => {
  for (const id of ["pay-filter-bien", "pay-filter-loc", "pay-filter-annee"]) titleSelected($(id));
  renderFilters();
  renderPayList(true);
};

// ---- the charges ----

// "T2 Gare · Taxe foncière 2026 · Taxe foncière · 1 200,00 € / an"
const chargeText = (c) => {
  const charge = c || {};
  const parts = [bienName(charge.bien_id)];
  if (text(charge.libelle)) parts.push(text(charge.libelle));
  parts.push(chargeCategoryLabel(charge.categorie), `${formatAmount(charge.montant)} € / an`);
  return parts.join(" · ");
};

function chargeRow(c) {
  const charge = c || {};
  const line = chargeText(charge);
  const row = el("div", "pay-row charge-row");
  const span = el("span", "", line);
  span.title = line;
  row.append(
    span,
    rowActions(rowButton("Modifier", "edit", charge.id), rowButton("Supprimer", "del", charge.id)),
  );
  return row;
}

const chargeList = windowedList($("ch-list"), {
  rowHeight: 44,
  rowsInSight: 8,
  drawRow: chargeRow,
});

const renderChargeRows = () => chargeList.show(list("charges"));

export const render = () => {
  renderForms();
  renderFilters();
  renderPayList(false);
  redrawIfChanged("ch-list", [view().charges, view().biens], renderChargeRows);
};

// ---- payments ----

// An amount far from the tenant's rent (more than twice it, or negative)
// is saved only once the user says so.
const amountLooksRight = (montant) => {
  const rent = rentOf(selectedTenant());
  if (montant >= 0 && (rent <= 0 || montant <= 2 * rent)) return Promise.resolve(true);
  return ask({
    title: "Montant inhabituel",
    question:
      montant < 0
        ? `Le montant ${formatAmount(montant)} € est négatif. L'enregistrer quand même ?`
        : `${formatAmount(montant)} €, c'est plus du double du loyer charges comprises ` +
          `(${formatAmount(rent)} €). L'enregistrer quand même ?`,
    confirm: "Enregistrer quand même",
    cancel: "Corriger",
  });
};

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

// A second payment for a month that has one is saved only once the user
// says so.
const periodLooksRight = (payload, edited) => {
  const already = samePeriod(payload, edited ? edited.id : undefined);
  if (!already) return Promise.resolve(true);
  return ask({
    title: "Deuxième paiement du mois",
    question:
      `Un paiement de ${amountText(already.montant)} € est déjà enregistré pour ` +
      `${locName(already.locataire_id)} en ${pad2(payload.mois)}/${payload.annee}. ` +
      "En ajouter un autre ?",
    confirm: edited ? "Enregistrer" : "Ajouter",
  });
};

const addPaiement = (payload) => {
  if (isRunning("form-pay")) return;
  saving = { ...payload };
  renderPayList(false);
  perform("save_paiement", { payload }, {
    once: "form-pay",
    view: (answer) => {
      saving = null;
      return answer;
    },
    status: "Paiement enregistré en local.",
    failure: (err) => {
      saving = null;
      renderPayList(false);
      showFailure(err);
    },
  });
};

// A correction has its own key: it never shares the answer of a new
// payment's save, nor of another payment's correction.
const updatePaiement = (payload) =>
  perform("update_paiement", { payload }, {
    once: `update_paiement ${payload.id}`,
    status: "Paiement modifié.",
    then: () => {
      if (editedPay && editedPay.id === payload.id) stopEditingPay();
    },
  });

const savePaiement = async () => {
  if (!checkForm(PAY_FIELDS)) return;
  const edited = editedPay;
  const payload = readForm(PAY_FIELDS);
  if (edited) {
    payload.id = edited.id;
    payload.statut = text(edited.statut);
  }
  if (!(await amountLooksRight(payload.montant))) {
    $("pay-montant").focus();
    return;
  }
  if (!(await periodLooksRight(payload, edited))) return;
  if (edited) updatePaiement(payload);
  else addPaiement(payload);
};

const editPaiement = (id) => {
  const p = byId("paiements").get(id);
  if (!p) return;
  editedPay = p;
  showEditing("form-pay", true, PAY_SUBMIT);
  $("pay-bien").value = text(p.bien_id);
  titleSelected($("pay-bien"));
  fillLocs({ suggest: false });
  $("pay-loc").value = text(p.locataire_id);
  titleSelected($("pay-loc"));
  $("pay-mois").value = text(p.mois);
  $("pay-annee").value = text(p.annee);
  $("pay-montant").value = amountForField(p.montant) || "0";
  for (const field of PAY_FIELDS) if (field.id) clearFieldError(field.id);
  setStatus(`Paiement ${payLabel(p)} : corrigez-le puis enregistrez.`);
  $("pay-montant").focus();
};

const deletePaiement = async (id) => {
  const p = byId("paiements").get(id);
  if (!p) return;
  const yes = await ask({
    title: "Supprimer le paiement",
    question: `Supprimer le paiement ${payLabel(p)} ?`,
    confirm: "Supprimer",
    cancel: "Annuler",
    danger: true,
  });
  if (!yes) return;
  perform("delete_paiement", { id }, {
    once: `delete_paiement ${id}`,
    status: "Paiement supprimé.",
  });
};

const exportQuittance = (paiementId) =>
  perform("export_quittance", { paiementId }, {
    view: null,
    status: (path) => `Quittance écrite : ${text(path)}`,
  });

// ---- charges ----

const saveCharge = () => {
  if (!checkForm(CHARGE_FIELDS)) return;
  const payload = readForm(CHARGE_FIELDS);
  const edited = editedCharge;
  if (edited) {
    payload.id = edited.id;
    perform("update_charge", { payload }, {
      once: `update_charge ${payload.id}`,
      status: "Charge modifiée.",
      then: () => {
        if (editedCharge && editedCharge.id === payload.id) stopEditingCharge();
      },
    });
    return;
  }
  perform("save_charge", { payload }, {
    once: "form-charge",
    status: "Charge enregistrée (étalée / 12 dans le cash-flow).",
  });
};

const editCharge = (id) => {
  const c = byId("charges").get(id);
  if (!c) return;
  editedCharge = c;
  showEditing("form-charge", true, CHARGE_SUBMIT);
  $("ch-bien").value = text(c.bien_id);
  $("ch-cat").value = text(c.categorie);
  for (const select of ["ch-bien", "ch-cat"]) titleSelected($(select));
  $("ch-lib").value = text(c.libelle);
  $("ch-montant").value = amountForField(c.montant) || "0";
  for (const field of CHARGE_FIELDS) if (field.id) clearFieldError(field.id);
  setStatus(`Charge ${chargeText(c)} : corrigez-la puis enregistrez.`);
  $("ch-montant").focus();
};

const deleteCharge = async (id) => {
  const c = byId("charges").get(id);
  if (!c) return;
  const yes = await ask({
    title: "Supprimer la charge",
    question: `Supprimer la charge ${chargeText(c)} ?`,
    confirm: "Supprimer",
    cancel: "Annuler",
    danger: true,
  });
  if (!yes) return;
  perform("delete_charge", { id }, {
    once: `delete_charge ${id}`,
    status: "Charge supprimée.",
  });
};

export const wire = () => {
  clearErrorsOnInput("form-pay");
  clearErrorsOnInput("form-charge");
  $("pay-bien").addEventListener("change", () => {
    titleSelected($("pay-bien"));
    fillLocs({ suggest: true });
  });
  $("pay-loc").addEventListener("change", () => {
    titleSelected($("pay-loc"));
    suggestAmount();
  });
  for (const id of ["ch-bien", "ch-cat"]) {
    $(id).addEventListener("change", () => titleSelected($(id)));
  }
  showAmountsInFrench(PAY_FIELDS);
  showAmountsInFrench(CHARGE_FIELDS);
  onSubmit("form-pay", savePaiement);
  onSubmit("form-charge", saveCharge);
  $("form-pay-cancel").addEventListener("click", stopEditingPay);
  $("form-charge-cancel").addEventListener("click", stopEditingCharge);
  for (const id of ["pay-filter-bien", "pay-filter-loc", "pay-filter-annee"]) {
    $(id).addEventListener("change", onFilter);
  }
  onClickWithin($("pay-list"), "button[data-quit]", (button) =>
    exportQuittance(button.dataset.quit),
  );
  onClickWithin($("pay-list"), "button[data-quit-pdf]", (button) =>
    exportQuittancePdf(button.dataset.quitPdf),
  );
  onClickWithin($("pay-list"), "button[data-edit]", (button) => editPaiement(button.dataset.edit));
  onClickWithin($("pay-list"), "button[data-del]", (button) => deletePaiement(button.dataset.del));
  onClickWithin($("ch-list"), "button[data-edit]", (button) => editCharge(button.dataset.edit));
  onClickWithin($("ch-list"), "button[data-del]", (button) => deleteCharge(button.dataset.del));
};
