// The rents: the payment form, which only ever pairs a property with one of
// its own tenants and starts each payment from what the ledger says is due
// that month, and the payments as a table (Période, Bien, Locataire,
// Montant, Statut) with the months owed and unpaid among them, filtered,
// with the total of the rows shown as the backend sums it.
import { amountForField, formatAmount } from "../amount.js";
import { ask } from "../dialog.js";
import { exportQuittancePdf } from "../documents.js";
import { monthTyped } from "../checks.js";
import { ofName, statutLabel } from "../labels.js";
import { recordEditor } from "../record_editor.js";
import {
  bienName, byId, isRunning, list, locName, perform, redrawIfChanged, view,
} from "../store.js";
import { rowButton, table } from "../table.js";
import {
  $, amountField, currentMonth, fillSelect, fixed, num, onClickWithin, option, pad2, required,
  setText, showFailure, showFieldError, text, textField, titleSelected, wholeField,
} from "../ui.js";
import { owedMonths } from "./bien.js";

// A year on four digits, from 1900 to next year.
const yearField = (key) => ({
  key,
  blank: "",
  read: (node) => Number(node.value.trim()),
  check: (typed) => {
    const last = currentMonth().annee + 1;
    const year = typed.trim();
    const refused = `Indiquez l'année sur quatre chiffres, de 1900 à ${last}.`;
    return /^\d{4}$/.test(year) && Number(year) >= 1900 && Number(year) <= last ? "" : refused;
  },
});

const FIELDS = [
  fixed("id", ""),
  textField("bien_id", null, "", required("Ajoutez d'abord un bien.")),
  textField("locataire_id", null, "",
            required("Ce bien n'a pas de locataire actif : enregistrez-le dans sa fiche.")),
  wholeField("mois", null, { min: 1, max: 12, refused: "Le mois va de 1 à 12." }),
  yearField("annee"),
  amountField("montant", null, { negative: true, needed: "Indiquez le montant reçu." }),
  fixed("statut", "paye"),
];

const NOT_OF_BIEN = "Ce locataire n'est pas un locataire de ce bien.";
const isActive = (loc) => loc && loc.actif !== false;

let editor = null;

// ---- what is due: the ledger's figure for the tenant and month chosen ----

// The last due asked for and its answer; an answer for an older choice is
// dropped.
let due = { key: "", answer: null };
// The amount field taken by the user (focused or typed in) since the due
// was last asked for: the answer then fills the due line only.
let amountTyped = false;
const dueKey = () => `${$("pay-loc").value}|${$("pay-mois").value.trim()}|${$("pay-annee").value.trim()}`;

const showDue = () => {
  const answer = due.key === dueKey() ? due.answer : null;
  setText($("pay-du"), answer ? `Dû pour ce mois : ${text(answer.texte)}` : "");
};

// Fills the amount with what is due that month (not while a payment is
// being corrected and nothing of its tenant or period changed).
const fillDue = () => {
  const id = $("pay-loc").value;
  const mois = Number($("pay-mois").value.trim());
  const annee = Number($("pay-annee").value.trim());
  const key = dueKey();
  if (!id || !(mois >= 1 && mois <= 12) || !(annee >= 1900 && annee <= 9999)) {
    due = { key, answer: null };
    showDue();
    return;
  }
  due = { key, answer: null };
  amountTyped = false;
  perform("du_du_mois", { id, mois, annee }, {
    view: null,
    failure: () => {},
    then: (answer) => {
      if (due.key !== key) return;
      due = { key, answer };
      // What the user typed meanwhile is theirs.
      if (!amountTyped) $("pay-montant").value = amountForField(answer.total) || "0";
      showDue();
    },
  });
};

// ---- the tenants offered: only those of the property chosen ----

// The active tenants, then those whose lease has ended and who still owe
// (or whose payment is being corrected).
const fillLocs = () => {
  const bienId = $("pay-bien").value;
  const before = $("pay-loc").value;
  const edited = editor && editor.edited();
  const keep = edited && text(edited.bien_id) === bienId ? edited.locataire_id : before;
  const ofBien = list("locataires").filter((l) => l && l.bien_id === bienId);
  const former = ofBien.filter(
    (l) => !isActive(l) && (owedMonths(l).length > 0 || l.id === keep),
  );
  const options = [
    ...ofBien.filter(isActive).map((l) => option(l.id, l.nom)),
    ...former.map((l) => option(l.id, `${text(l.nom)} (bail terminé)`)),
  ];
  const chosen = fillSelect($("pay-loc"), options, keep);
  return chosen !== before;
};

const bienOptions = () => list("biens").map((b) => option(b && b.id, b && b.nom));

const renderForm = () => {
  editor.follow();
  redrawIfChanged("pay-bien", [view().biens], () => fillSelect($("pay-bien"), bienOptions()));
  const now = currentMonth();
  if ($("pay-mois").value === "") $("pay-mois").value = String(now.mois);
  if ($("pay-annee").value === "") $("pay-annee").value = String(now.annee);
  redrawIfChanged("pay-loc", [view().locataires, $("pay-bien").value], () => {
    if (fillLocs() || $("pay-montant").value === "") fillDue();
  });
};

// ---- the table ----

// Months owed per tenant: "loc|annee|mois" → the month, for the status.
const owedIndex = (() => {
  let from = null;
  let index = new Map();
  return () => {
    const locs = list("locataires");
    if (locs === from) return index;
    index = new Map();
    for (const l of locs) {
      for (const m of owedMonths(l)) index.set(`${text(l.id)}|${num(m.annee)}|${num(m.mois)}`, { l, m });
    }
    from = locs;
    return index;
  };
})();

const statusOf = (p) => {
  if (p.impaye) return "impaye";
  return owedIndex().has(`${text(p.locataire_id)}|${num(p.annee)}|${num(p.mois)}`) ? "partiel" : "paye";
};

const periodKey = (p) => num(p.annee) * 12 + num(p.mois);

// The payments and the months owed with nothing received, newest period
// first; within a period the last entered first.
const rows = (() => {
  let from = [];
  let sorted = [];
  return () => {
    const paiements = list("paiements");
    const locs = list("locataires");
    if (from[0] === paiements && from[1] === locs) return sorted;
    const unpaid = [];
    for (const { l, m } of owedIndex().values()) {
      if (num(m.recu) === 0) {
        unpaid.push({
          impaye: true, id: "", bien_id: l.bien_id, locataire_id: l.id,
          mois: m.mois, annee: m.annee, montant: m.du,
        });
      }
    }
    const all = [...paiements.map((p) => p || {}).reverse(), ...unpaid];
    const keys = all.map(periodKey);
    const order = all.map((_, i) => i);
    order.sort((a, b) => keys[b] - keys[a] || a - b);
    sorted = order.map((i) => all[i]);
    from = [paiements, locs];
    return sorted;
  };
})();

// The payment being saved is shown at once, in its place, until the
// backend's answer replaces it (or its failure takes it away).
let saving = null;

const COLUMNS = [
  { label: "Période", className: "cell-period", cell: (p) => `${pad2(p.mois)}/${text(p.annee)}` },
  { label: "Bien", className: "cell-bien", cell: (p) => bienName(p.bien_id) },
  { label: "Locataire", className: "cell-loc", cell: (p) => locName(p.locataire_id) },
  { label: "Montant", className: "cell-num", cell: (p) => `${formatAmount(p.montant)}\u00a0€` },
  {
    label: "Statut",
    className: "cell-status",
    cell: (p) => (p === saving ? "Enregistrement…" : statutLabel(statusOf(p))),
  },
];

const actions = (p) => {
  if (p === saving) return [];
  if (p.impaye) return [rowButton("Encaisser", "collect", `${p.locataire_id}|${p.mois}|${p.annee}`)];
  const receipt = statusOf(p) === "partiel" ? "Reçu partiel" : "Quittance";
  const pdf = rowButton(receipt, "quitPdf", p.id);
  pdf.title = `${ofName(receipt, locName(p.locataire_id))} (PDF)`;
  return [
    pdf,
    rowButton("Modifier", "edit", p.id),
    rowButton("Supprimer", "del", p.id),
  ];
};

let payTable = null;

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
      ...locs.map((l) => option(l.id, isActive(l) ? l.nom : `${text(l.nom)} (bail terminé)`)),
    ]);
  });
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

const countLine = (count, all) => {
  const word = (n) => `${n.toLocaleString("fr-FR")} paiement${n > 1 ? "s" : ""}`;
  if (all === 0) return "Aucun paiement enregistré.";
  if (count === all) return word(all);
  return `${word(count)} sur ${all.toLocaleString("fr-FR")}`;
};

// The total of the payments the filters keep, summed by the backend.
const askTotal = () => {
  const { bien, loc, annee } = filters();
  const args = { bien_id: bien, locataire_id: loc, annee: annee === ALL ? 0 : Number(annee) };
  perform("total_paiements", args, {
    view: null,
    failure: () => {},
    then: (answer) => {
      const now = filters();
      if (now.bien !== bien || now.loc !== loc || now.annee !== annee) return;
      payTable.total(`Total reçu : ${text(answer.texte)}`);
    },
  });
};

const renderPayList = (moved) => {
  const { bien, loc, annee } = filters();
  const all = rows();
  const sources = [all, view().biens, bien, loc, annee, saving];
  redrawIfChanged("pay-list", sources, () => {
    const kept = (p) =>
      (bien === ALL || p.bien_id === bien) &&
      (loc === ALL || p.locataire_id === loc) &&
      (annee === ALL || String(num(p.annee)) === annee);
    const shown = bien === ALL && loc === ALL && annee === ALL ? all : all.filter(kept);
    let drawn = shown;
    if (saving && kept(saving)) {
      let at = 0;
      while (at < shown.length && periodKey(shown[at]) > periodKey(saving)) at += 1;
      drawn = [...shown.slice(0, at), saving, ...shown.slice(at)];
    }
    payTable.show(drawn, { toTop: moved });
    const paid = list("paiements").length;
    setText($("pay-count"), countLine(shown.filter((p) => !p.impaye).length, paid));
  });
  redrawIfChanged("pay-total", [view().paiements, bien, loc, annee], askTotal);
};

const onFilter = () => {
  for (const id of ["pay-filter-bien", "pay-filter-loc", "pay-filter-annee"]) titleSelected($(id));
  renderFilters();
  renderPayList(true);
};

export const render = () => {
  renderForm();
  renderFilters();
  renderPayList(false);
};

// ---- saving ----

const describe = (p) =>
  `${pad2(p.mois)}/${text(p.annee)} · ${bienName(p.bien_id)} · ` +
  `${locName(p.locataire_id)} · ${formatAmount(p.montant)} €`;

// An amount far from what is due (more than twice it, or negative) is
// saved only once the user says so.
const amountLooksRight = (montant) => {
  const answer = due.key === dueKey() ? due.answer : null;
  const owed = answer ? num(answer.total) : 0;
  if (montant >= 0 && (owed <= 0 || montant <= 2 * owed)) return Promise.resolve(true);
  return ask({
    title: "Montant inhabituel",
    question:
      montant < 0
        ? `Le montant ${formatAmount(montant)} € est négatif. L'enregistrer quand même ?`
        : `${formatAmount(montant)} €, c'est plus du double de ce qui est dû ce mois ` +
          `(${text(answer.texte)}). L'enregistrer quand même ?`,
    confirm: "Enregistrer quand même",
    cancel: "Corriger",
  });
};

const samePeriod = (payload, exceptId) =>
  list("paiements").find(
    (p) =>
      p && p.id !== exceptId && p.locataire_id === payload.locataire_id &&
      num(p.mois) === payload.mois && num(p.annee) === payload.annee,
  );

const periodLooksRight = (payload, edited) => {
  const already = samePeriod(payload, edited ? edited.id : undefined);
  if (!already) return Promise.resolve(true);
  return ask({
    title: "Deuxième paiement du mois",
    question:
      `Un paiement de ${formatAmount(already.montant)} € est déjà enregistré pour ` +
      `${locName(already.locataire_id)} en ${pad2(payload.mois)}/${payload.annee}. ` +
      "En ajouter un autre ?",
    confirm: edited ? "Enregistrer" : "Ajouter",
  });
};

// The tenant sent is always one of the property sent.
const prepare = async (payload, edited) => {
  const loc = byId("locataires").get(payload.locataire_id);
  if (!loc || loc.bien_id !== payload.bien_id) {
    showFieldError("pay-loc", NOT_OF_BIEN);
    $("pay-loc").focus();
    return false;
  }
  if (edited) payload.statut = text(edited.statut);
  if (!(await amountLooksRight(payload.montant))) {
    $("pay-montant").focus();
    return false;
  }
  return periodLooksRight(payload, edited);
};

// The new row is painted first and the request leaves after that frame, so
// the frame that shows the row never waits for the save (nor the save for a
// frame that does not come: a hidden window draws none).
const afterNextFrame = (action) => {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    action();
  };
  requestAnimationFrame(() => setTimeout(once, 0));
  setTimeout(once, 100);
};

const addPaiement = (payload) => {
  if (saving || isRunning("form-pay")) return;
  saving = { ...payload };
  renderPayList(false);
  afterNextFrame(() => sendPaiement(payload));
};

const sendPaiement = (payload) => {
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

const editPaiement = (id) => {
  const p = byId("paiements").get(id);
  if (!p) return;
  $("pay-bien").value = text(p.bien_id);
  titleSelected($("pay-bien"));
  editor.edit(id);
  fillLocs();
  $("pay-loc").value = text(p.locataire_id);
  titleSelected($("pay-loc"));
  due = { key: "", answer: null };
  showDue();
  $("pay-montant").focus();
};

// "Encaisser" on a month owed: the form for that tenant and month.
const collect = (key) => {
  const [locId, mois, annee] = key.split("|");
  const loc = byId("locataires").get(locId);
  if (!loc) return;
  editor.cancel();
  $("pay-bien").value = text(loc.bien_id);
  fillLocs();
  $("pay-loc").value = locId;
  $("pay-mois").value = mois;
  $("pay-annee").value = annee;
  for (const id of ["pay-bien", "pay-loc"]) titleSelected($(id));
  $("form-pay").scrollIntoView({ block: "nearest" });
  $("pay-montant").focus();
  fillDue();
};

export const wire = () => {
  editor = recordEditor({
    formId: "form-pay",
    list: "paiements",
    fields: FIELDS,
    commands: { add: "save_paiement", update: "update_paiement", remove: "delete_paiement" },
    texts: {
      submit: "Marquer payé",
      added: "Paiement enregistré en local.",
      updated: "Paiement modifié.",
      removed: "Paiement supprimé.",
      deleteTitle: "Supprimer le paiement",
    },
    describe,
    prepare,
    add: addPaiement,
  });
  payTable = table($("pay-table"), { columns: COLUMNS, actions, rowHeight: 40, rowsInSight: 10,
    rowClass: (p) => (p === saving ? "saving" : p.impaye ? "unpaid" : "") });
  const bien = $("pay-bien");
  const onBien = () => {
    titleSelected(bien);
    fillLocs();
    fillDue();
  };
  bien.addEventListener("change", onBien);
  bien.addEventListener("input", onBien);
  $("pay-loc").addEventListener("change", () => {
    titleSelected($("pay-loc"));
    fillDue();
  });
  for (const event of ["focus", "input"]) {
    $("pay-montant").addEventListener(event, () => {
      amountTyped = true;
    });
  }
  const month = $("pay-mois");
  month.addEventListener("focus", () => month.select());
  month.addEventListener("input", () => {
    const kept = monthTyped(month.value);
    if (kept !== month.value) month.value = kept;
  });
  month.addEventListener("change", fillDue);
  $("pay-annee").addEventListener("change", fillDue);
  for (const id of ["pay-filter-bien", "pay-filter-loc", "pay-filter-annee"]) {
    $(id).addEventListener("change", onFilter);
  }
  const box = $("pay-list");
  onClickWithin(box, "button[data-quit-pdf]", (b) => exportQuittancePdf(b.dataset.quitPdf));
  onClickWithin(box, "button[data-edit]", (b) => editPaiement(b.dataset.edit));
  onClickWithin(box, "button[data-del]", (b) => editor.remove(b.dataset.del));
  onClickWithin(box, "button[data-collect]", (b) => collect(b.dataset.collect));
};
