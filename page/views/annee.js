// The year's figures for the tax return: per property the rents received,
// the charges, the loan and the result, with the line of form 2044 each one
// feeds; "Exporter" writes them as two spreadsheet files.
import { eurosText } from "../amount.js";
import { offerFile } from "../documents.js";
import { perform, redrawIfChanged, view } from "../store.js";
import { $, currentMonth, el, isShown, num, onSubmit, setText, text, whenShown } from "../ui.js";

const COLUMNS = [
  { key: "loyers", label: "Loyers reçus", ligne: "211" },
  { key: "charges_locatives", label: "Charges locatives reçues" },
  { key: "taxe_fonciere", label: "Taxe foncière", ligne: "227" },
  { key: "copropriete", label: "Copropriété", ligne: "229" },
  { key: "travaux", label: "Travaux", ligne: "224" },
  { key: "assurance_pno", label: "Assurance PNO", ligne: "223" },
  { key: "autre", label: "Autres charges" },
  { key: "emprunt", label: "Emprunt (12 mensualités)" },
  { key: "resultat", label: "Résultat" },
];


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

const figuresRow = (figures, className) => {
  const row = el("tr", className);
  row.append(el("th", "", text(figures.nom)));
  for (const column of COLUMNS) {
    const cell = el("td", "num", eurosText(figures[column.key]));
    cell.dataset.col = column.key;
    row.append(cell);
  }
  return row;
};

const drawTable = (table) => {
  const biens = Array.isArray(table && table.biens) ? table.biens : [];
  $("annee-head").replaceChildren(headRow());
  $("annee-body").replaceChildren(...biens.map((b) => figuresRow(b || {}, "")));
  $("annee-foot").replaceChildren(figuresRow({ ...(table.total || {}), nom: "Total" }, "total"));
  setText($("annee-title"), `Revenus fonciers ${text(table.annee)}`);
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
