// The year's figures for the tax return: per property the rents received,
// the charges, the loan and the result, with the line of form 2044 each one
// feeds; "Exporter" writes them as two spreadsheet files.
import { eurosText, formatAmount } from "../amount.js";
import { offerFile } from "../documents.js";
import { perform, redrawIfChanged, view } from "../store.js";
import { $, currentMonth, el, isShown, num, onSubmit, setText, text, whenShown } from "../ui.js";

// The lines of form 2044, in its order; the rents without the charges the
// tenants refund. The loan's capital is no charge: only its interest counts.
// The longer words of the heads may break where a soft hyphen is, so that
// the figures, not the words, set the columns' widths.
const COLUMNS = [
  { key: "loyers", label: "Loyers reçus", ligne: "211" },
  { key: "frais_gestion", label: "Frais de gestion", ligne: "222" },
  { key: "assurance_pno", label: "Assu\u00adrance PNO", ligne: "223" },
  { key: "travaux", label: "Travaux", ligne: "224" },
  { key: "taxe_fonciere", label: "Taxe foncière hors TEOM", ligne: "227" },
  { key: "copropriete", label: "Copro\u00adpriété", ligne: "229" },
  { key: "regularisation_copro", label: "Régul. copro\u00adpriété", ligne: "230" },
  { key: "autre", label: "Autres charges" },
  { key: "interets", label: "Intérêts d'emprunt", ligne: "250" },
  { key: "resultat", label: "Résultat" },
];

const LOAN_UNKNOWN = "Intérêts d'emprunt : renseignez le prêt";

const chosenYear = () => {
  const typed = Math.trunc(num($("annee-choix").value));
  return typed > 0 ? typed : currentMonth().annee;
};

const headRow = () => {
  const row = el("tr");
  row.append(el("th", "", "Bien"));
  for (const column of COLUMNS) {
    const cell = el("th", "num", column.label);
    if (column.ligne) cell.append(el("span", "ligne", `ligne ${column.ligne}`));
    row.append(cell);
  }
  return row;
};

// A row of figures, in euros as the table's caption says; an amount the
// backend cannot count (the interest of a loan not described) shows as "—"
// with the reason on hover.
const figuresRow = (figures, className) => {
  const row = el("tr", className);
  // The name on at most three lines, whole on hover.
  const name = el("th");
  const nom = el("span", "nom", text(figures.nom));
  nom.title = text(figures.nom);
  name.append(nom);
  if (text(figures.remarque)) name.append(el("span", "remarque", text(figures.remarque)));
  row.append(name);
  for (const column of COLUMNS) {
    const value = figures[column.key];
    const known = typeof value === "number";
    const cell = el("td", "num", known ? formatAmount(value) : "—");
    if (!known && column.key === "interets") cell.title = LOAN_UNKNOWN;
    cell.dataset.col = column.key;
    row.append(cell);
  }
  return row;
};

const sectionRow = (label) => {
  const row = el("tr", "section");
  const cell = el("th", "", label);
  cell.colSpan = COLUMNS.length + 1;
  row.append(cell);
  return row;
};

const drawTable = (table) => {
  const biens = Array.isArray(table && table.biens) ? table.biens : [];
  const meubles = Array.isArray(table && table.meubles) ? table.meubles : [];
  $("annee-head").replaceChildren(headRow());
  $("annee-body").replaceChildren(...biens.map((b) => figuresRow(b || {}, "")));
  $("annee-foot").replaceChildren(
    figuresRow({ ...(table.total || {}), nom: "Total", remarque: "" }, "total"),
    ...(meubles.length
      ? [sectionRow("Location meublée : revenus BIC, hors 2044"),
        ...meubles.map((b) => figuresRow({ ...(b || {}), remarque: "" }, "meuble"))]
      : []),
  );
  setText($("annee-title"), `Revenus fonciers ${text(table.annee)}`);
  const notes = [];
  if (typeof table.micro_foncier === "number") {
    const total = table.total || {};
    notes.push(
      `Micro-foncier : ${eurosText(table.micro_foncier)} imposables (70 % des loyers reçus), ` +
      `au régime réel : ${eurosText(num(total.resultat))}.`,
    );
  }
  for (const remarque of Array.isArray(table.remarques) ? table.remarques : []) {
    notes.push(text(remarque));
  }
  $("annee-notes").replaceChildren(...notes.map((line) => el("li", "", line)));
  $("annee-notes").hidden = notes.length === 0;
};

const loadYear = () =>
  perform("bilan_annee", { annee: chosenYear() }, { view: null, then: drawTable });

// Asked again only when the records or the year changed since the last table.
const refreshIfShown = () => {
  if (!isShown("annee")) return;
  const v = view();
  redrawIfChanged("annee", [v.biens, v.locataires, v.paiements, v.charges, chosenYear()], loadYear);
};

export const render = refreshIfShown;

const exportYear = () => {
  const annee = chosenYear();
  return perform("export_annee", { annee }, {
    view: null,
    status: (folder) => `Année ${annee} exportée (biens et paiements, CSV) dans ${text(folder)}`,
    then: (folder) => offerFile(`${text(folder)}/annee-${annee}-biens.csv`),
  });
};

export const wire = () => {
  $("annee-choix").value = String(currentMonth().annee);
  $("annee-choix").addEventListener("change", refreshIfShown);
  onSubmit("form-annee", refreshIfShown);
  $("btn-export-annee").addEventListener("click", exportYear);
  whenShown("annee", refreshIfShown);
};
