// The portfolio: what needs attention, and one card per property.
import { list, redrawIfChanged, view } from "../store.js";
import { $, el, formatEuros, num, onClickWithin, text } from "../ui.js";
import { monthText, newBien, openBien, owedMonths, owedTotal } from "./bien.js";

const bienCard = (bien) => {
  const card = el("article", "card");
  card.dataset.id = text(bien.id);
  card.append(
    el("span", "eyebrow", text(bien.type_bien) || "bien"),
    el("h3", "", text(bien.nom)),
    el("p", "", `${text(bien.ville)} ${text(bien.code_postal)}`),
  );
  const figure = el("p");
  const cashflow = num(bien.cashflow);
  figure.append(
    el("strong", cashflow >= 0 ? "ok" : "bad", `${formatEuros(cashflow)} €`),
    ` cash-flow · ${text(bien.locataire)}`,
  );
  card.append(figure);
  return card;
};

const renderCards = () => {
  const biens = list("biens");
  const region = $("bien-list");
  if (biens.length === 0) {
    region.replaceChildren(
      el("p", "muted", "Aucun bien. Ajoutez le premier — ça reste sur cette machine."),
    );
    return;
  }
  region.replaceChildren(...biens.map((bien) => bienCard(bien || {})));
};

const alertBlock = (label, rest) => {
  const block = el("div", "alert");
  block.append(el("strong", "", label), rest);
  return block;
};

// "Julien Morel : 1 360 € (07/2026, 08/2026)"
const arrearsText = (loc) =>
  `${text(loc.nom)} : ${formatEuros(owedTotal(loc))} € (${owedMonths(loc).map(monthText).join(", ")})`;

const renderAlerts = () => {
  const vacants = list("biens").filter((b) => b && b.locataire === "Vacant");
  // What each tenant owes comes with the view, month by month.
  const late = list("locataires").filter((l) => l && owedMonths(l).length > 0);

  const blocks = [];
  if (vacants.length > 0) {
    blocks.push(alertBlock("Vacants", ` — ${vacants.map((b) => text(b.nom)).join(", ")}`));
  }
  if (late.length > 0) {
    blocks.push(alertBlock("Loyers en retard", ` — ${late.map(arrearsText).join(" · ")}`));
  }
  if (blocks.length === 0) {
    blocks.push(
      alertBlock("Aujourd'hui", " — rien de bloquant. Velisse peut relire le cash-flow."),
    );
  }
  $("today-alerts").replaceChildren(...blocks);
};

export const render = () => {
  redrawIfChanged("bien-list", [view().biens], renderCards);
  redrawIfChanged("today-alerts", [view().biens, view().locataires], renderAlerts);
};

export const wire = () => {
  $("btn-new-bien").addEventListener("click", newBien);
  onClickWithin($("bien-list"), ".card", (card) => openBien(card.dataset.id));
};
