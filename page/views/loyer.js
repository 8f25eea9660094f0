// Rents and yearly charges. The forms keep the property (and tenant) the
// user works on across saves; the payment list shows every payment, newest
// period first, filtered, drawing only the rows in sight.
import { amountForField, formatAmount } from "../amount.js";
import { ask } from "../dialog.js";
import { chargeCategoryLabel } from "../labels.js";
import {
  bienName, byId, isRunning, list, locName, perform, redrawIfChanged, view,
} from "../store.js";
import {
  $, amountField, checkForm, clearErrorsOnInput, currentMonth, el, fillSelect, fixed, num,
  onClickWithin, onSubmit, option, pad2, readForm, required, setText, showAmountsInFrench,
  showFailure, text, textField, titleSelected, wholeField, windowedList,
} from "../ui.js";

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

const isActive = (loc) => loc && loc.actif !== false;
const rentOf = (loc) => (loc ? num(loc.loyer) + num(loc.charges) : 0);

const selectedTenant = () => byId("locataires").get($("pay-loc").value);

// The amount follows the tenant chosen: their rent and charges.
const suggestAmount = () => {
  const loc = selectedTenant();
  if (loc) $("pay-montant").value = amountForField(rentOf(loc)) || "0";
};

// Only active tenants are offered for a new payment.
const fillLocs = ({ suggest }) => {
  const bienId = $("pay-bien").value;
  const before = $("pay-loc").value;
  const chosen = fillSelect(
    $("pay-loc"),
    list("locataires")
      .filter((l) => isActive(l) && l.bien_id === bienId)
      .map((l) => option(l.id, l.nom)),
  );
  if (suggest || chosen !== before) suggestAmount();
};

const bienOptions = () => list("biens").map((b) => option(b && b.id, b && b.nom));

const renderForms = () => {
  redrawIfChanged("bien-selectors", [view().biens], () => {
    fillSelect($("pay-bien"), bienOptions());
    fillSelect($("ch-bien"), bienOptions());
  });
  redrawIfChanged("pay-loc", [view().locataires, $("pay-bien").value], () =>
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

// The payment being saved is shown at once, in its place, until the
// backend's answer replaces it (or its failure takes it away).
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
  const button = el("button", "ghost", "Quittance");
  button.type = "button";
  button.dataset.quit = text(p.id);
  row.append(span, button);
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

function chargeRow(c) {
  const charge = c || {};
  const parts = [bienName(charge.bien_id)];
  if (text(charge.libelle)) parts.push(text(charge.libelle));
  parts.push(chargeCategoryLabel(charge.categorie), `${formatAmount(charge.montant)} € / an`);
  const line = parts.join(" · ");
  const row = el("p", "charge-row", line);
  row.title = line;
  return row;
}

const chargeList = windowedList($("ch-list"), {
  rowHeight: 32,
  rowsInSight: 11,
  drawRow: chargeRow,
});

const renderChargeRows = () => chargeList.show(list("charges"));

export const render = () => {
  renderForms();
  renderFilters();
  renderPayList(false);
  redrawIfChanged("ch-list", [view().charges, view().biens], renderChargeRows);
};

// ---- the actions ----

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

const savePaiement = async () => {
  if (!checkForm(PAY_FIELDS)) return;
  const payload = readForm(PAY_FIELDS);
  if (!(await amountLooksRight(payload.montant))) {
    $("pay-montant").focus();
    return;
  }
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

const saveCharge = () => {
  if (!checkForm(CHARGE_FIELDS)) return;
  perform("save_charge", { payload: readForm(CHARGE_FIELDS) }, {
    once: "form-charge",
    status: "Charge enregistrée (étalée / 12 dans le cash-flow).",
  });
};

const exportQuittance = (paiementId) =>
  perform("export_quittance", { paiementId }, {
    view: null,
    status: (path) => `Quittance écrite : ${text(path)}`,
  });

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
  for (const id of ["pay-filter-bien", "pay-filter-loc", "pay-filter-annee"]) {
    $(id).addEventListener("change", onFilter);
  }
  onClickWithin($("pay-list"), "button[data-quit]", (button) =>
    exportQuittance(button.dataset.quit),
  );
};
