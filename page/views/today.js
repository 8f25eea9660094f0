// The portfolio: what needs attention this month, and one card per property.
import { list, redrawIfChanged, view } from "../store.js";
import { $, currentMonth, el, formatEuros, num, onClickWithin, pad2, text } from "../ui.js";
import { newBien, openBien } from "./bien.js";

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

const renderAlerts = ({ mois, annee }) => {
  const vacants = list("biens").filter((b) => b && b.locataire === "Vacant");
  // One pass over the payments, not one per tenant: years of rents add up.
  const paidIds = new Set();
  for (const p of list("paiements")) {
    if (p && num(p.mois) === mois && num(p.annee) === annee) paidIds.add(p.locataire_id);
  }
  const unpaid = list("locataires").filter((l) => l && !paidIds.has(l.id));

  const blocks = [];
  if (vacants.length > 0) {
    blocks.push(alertBlock("Vacants", ` — ${vacants.map((b) => text(b.nom)).join(", ")}`));
  }
  if (unpaid.length > 0) {
    blocks.push(
      alertBlock(
        `Loyer ${pad2(mois)}/${annee}`,
        ` — pas encore encaissé pour ${unpaid.map((l) => text(l.nom)).join(", ")}`,
      ),
    );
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
  renderAlerts(currentMonth());
};

export const wire = () => {
  $("btn-new-bien").addEventListener("click", newBien);
  onClickWithin($("bien-list"), ".card", (card) => openBien(card.dataset.id));
};
