// Rents and yearly charges: the payment form follows the chosen property's
// first tenant; the last payments each offer their receipt.
import { exportQuittancePdf } from "../documents.js";
import { bienName, list, locName, perform, redrawIfChanged, view } from "../store.js";
import {
  $, currentMonth, el, fixed, num, numberField, onClickWithin, onSubmit, option, pad2, readForm,
  text, textField,
} from "../ui.js";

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

const fillLocs = () => {
  const bienId = $("pay-bien").value;
  const locs = list("locataires").filter((l) => l && l.bien_id === bienId);
  const select = $("pay-loc");
  redrawIfChanged("pay-loc", [view().locataires, bienId], () => {
    select.replaceChildren(...locs.map((l) => option(l.id, l.nom)));
  });
  if (select.options.length > 0) select.selectedIndex = 0;
  if (locs.length > 0) {
    $("pay-montant").value = String(num(locs[0].loyer) + num(locs[0].charges));
  }
};

const payRow = (p) => {
  const row = el("div", "pay-row");
  const label =
    `${pad2(p.mois)}/${text(p.annee)} · ${bienName(p.bien_id)} · ` +
    `${locName(p.locataire_id)} · ${text(p.montant)} €`;
  const button = el("button", "ghost", "Quittance");
  button.type = "button";
  button.dataset.quit = text(p.id);
  const pdf = el("button", "ghost", "Quittance PDF");
  pdf.type = "button";
  pdf.dataset.quitPdf = text(p.id);
  const buttons = el("div", "pay-actions");
  buttons.append(button, pdf);
  row.append(el("span", "", label), buttons);
  return row;
};

const renderPayRows = () => {
  const rows = list("paiements").slice(-PAY_ROWS_SHOWN).reverse();
  $("pay-list").replaceChildren(...rows.map((p) => payRow(p || {})));
};

const renderChargeRows = () => {
  $("ch-list").replaceChildren(
    ...list("charges").map((c) =>
      el(
        "p",
        "",
        `${bienName(c && c.bien_id)} · ${text(c && c.categorie)} · ${text(c && c.montant)} € / an`,
      ),
    ),
  );
};

export const render = () => {
  renderBienSelectors();
  fillLocs();
  const now = currentMonth();
  $("pay-mois").value = String(now.mois);
  $("pay-annee").value = String(now.annee);
  renderPayRows();
  redrawIfChanged("ch-list", [view().charges, view().biens], renderChargeRows);
};

const savePaiement = () =>
  perform("save_paiement", { payload: readForm(PAY_FIELDS) }, {
    status: "Paiement enregistré en local.",
  });

const saveCharge = () =>
  perform("save_charge", { payload: readForm(CHARGE_FIELDS) }, {
    status: "Charge enregistrée (étalée / 12 dans le cash-flow).",
  });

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
  onClickWithin($("pay-list"), "button[data-quit-pdf]", (button) =>
    exportQuittancePdf(button.dataset.quitPdf),
  );
};
