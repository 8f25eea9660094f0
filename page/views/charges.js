// The charges: the form (yearly or of one year, with the part the tenants
// refund) and the charges as a table, filtered by property and year, with
// the total of the rows shown as the backend sums it.
import { formatAmount } from "../amount.js";
import { chargeCategoryLabel } from "../labels.js";
import { recordEditor } from "../record_editor.js";
import { bienName, list, perform, redrawIfChanged, view } from "../store.js";
import { rowButton, table } from "../table.js";
import {
  $, amountField, currentMonth, fillSelect, fixed, num, onClickWithin, option,
  optionalWholeField, required, setText, text, textField, titleSelected,
} from "../ui.js";

const FIELDS = [
  fixed("id", ""),
  textField("bien_id", null, "", required("Ajoutez d'abord un bien.")),
  textField("categorie"),
  textField("libelle"),
  amountField("montant", null, { needed: "Indiquez le montant annuel." }),
  optionalWholeField("annee", null, {
    min: 1900, max: 2200, refused: "Indiquez l'année sur quatre chiffres, ou laissez vide.",
  }),
  amountField("recuperable", null),
];

let editor = null;
let chargeTable = null;

const yearText = (c) => (num(c.annee) > 0 ? String(c.annee) : "Chaque année");

const COLUMNS = [
  { label: "Année", className: "cell-period", cell: yearText },
  { label: "Bien", className: "cell-bien", cell: (c) => bienName(c.bien_id) },
  {
    label: "Charge",
    className: "cell-loc",
    cell: (c) => [chargeCategoryLabel(c.categorie), text(c.libelle)].filter(Boolean).join(" · "),
  },
  { label: "Montant / an", className: "cell-num", cell: (c) => `${formatAmount(c.montant)}\u00a0€` },
  {
    label: "Récupérable",
    className: "cell-num cell-status",
    cell: (c) => (num(c.recuperable) > 0 ? `${formatAmount(c.recuperable)}\u00a0€` : "—"),
  },
];

const describe = (c) =>
  `${bienName(c.bien_id)} · ${[chargeCategoryLabel(c.categorie), text(c.libelle)]
    .filter(Boolean).join(" · ")} · ${formatAmount(c.montant)} € / an`;

const ALL = "";
const filters = () => ({ bien: $("ch-filter-bien").value, annee: $("ch-filter-annee").value });

const bienOptions = () => list("biens").map((b) => option(b && b.id, b && b.nom));

const renderFilters = () => {
  redrawIfChanged("ch-bien", [view().biens], () => {
    fillSelect($("ch-bien"), bienOptions());
    fillSelect($("ch-filter-bien"), [option(ALL, "Tous les biens"), ...bienOptions()]);
  });
  redrawIfChanged("ch-filter-annee", [view().charges], () => {
    const years = new Set([currentMonth().annee]);
    for (const c of list("charges")) if (c && num(c.annee) > 0) years.add(num(c.annee));
    fillSelect($("ch-filter-annee"), [
      option(ALL, "Toutes les années"),
      ...[...years].sort((a, b) => b - a).map((y) => option(String(y), String(y))),
    ]);
  });
};

const askTotal = () => {
  const { bien, annee } = filters();
  perform("total_charges", { bien_id: bien, annee: annee === ALL ? 0 : Number(annee) }, {
    view: null,
    failure: () => {},
    then: (answer) => {
      const now = filters();
      if (now.bien !== bien || now.annee !== annee) return;
      chargeTable.total(`Total des charges : ${text(answer.texte)} / an`);
    },
  });
};

const renderList = (moved) => {
  const { bien, annee } = filters();
  redrawIfChanged("ch-list", [view().charges, view().biens, bien, annee], () => {
    const kept = (c) =>
      (bien === ALL || c.bien_id === bien) &&
      (annee === ALL || num(c.annee) === 0 || String(num(c.annee)) === annee);
    chargeTable.show(list("charges").map((c) => c || {}).filter(kept), { toTop: moved });
  });
  redrawIfChanged("ch-total", [view().charges, bien, annee], askTotal);
};

export const render = () => {
  editor.follow();
  renderFilters();
  renderList(false);
};

export const wire = () => {
  editor = recordEditor({
    formId: "form-charge",
    list: "charges",
    fields: FIELDS,
    commands: { add: "save_charge", update: "update_charge", remove: "delete_charge" },
    texts: {
      submit: "Ajouter la charge",
      added: "Charge enregistrée (étalée / 12 dans le cash-flow).",
      updated: "Charge modifiée.",
      removed: "Charge supprimée.",
      deleteTitle: "Supprimer la charge",
    },
    describe,
  });
  chargeTable = table($("ch-table"), {
    columns: COLUMNS,
    rowHeight: 40,
    rowsInSight: 8,
    actions: (c) => [rowButton("Modifier", "edit", c.id), rowButton("Supprimer", "del", c.id)],
  });
  for (const id of ["ch-bien", "ch-cat"]) {
    $(id).addEventListener("change", () => titleSelected($(id)));
  }
  for (const id of ["ch-filter-bien", "ch-filter-annee"]) {
    $(id).addEventListener("change", () => {
      titleSelected($(id));
      renderList(true);
    });
  }
  onClickWithin($("ch-list"), "button[data-edit]", (b) => {
    const c = editor.edit(b.dataset.edit);
    if (c) $("ch-montant").focus();
  });
  onClickWithin($("ch-list"), "button[data-del]", (b) => editor.remove(b.dataset.del));
  setText($("ch-total"), "");
};
