// The portfolio: what needs attention, and one card per property.
import { list, redrawIfChanged, section, view } from "../store.js";
import { eurosText } from "../amount.js";
import { $, el, formatEuros, num, onClickWithin, pad2, text } from "../ui.js";
import { monthText, newBien, openBien, owedMonths, owedState } from "./bien.js";

const currentUtcMonth = () => {
  const now = new Date();
  return { mois: now.getUTCMonth() + 1, annee: now.getUTCFullYear() };
};

// A name cut by its box is shown whole on hover.
const titled = (node) => {
  node.title = node.textContent;
  return node;
};

const bienCard = (bien) => {
  const card = el("article", "card");
  card.dataset.id = text(bien.id);
  card.append(
    el("span", "eyebrow", text(bien.type_bien) || "bien"),
    titled(el("h3", "", text(bien.nom))),
    titled(el("p", "", `${text(bien.ville)} ${text(bien.code_postal)}`)),
  );
  const figure = el("p");
  const cashflow = num(bien.cashflow);
  figure.append(
    el("strong", cashflow >= 0 ? "ok" : "bad", `${formatEuros(cashflow)} €`),
    ` cash-flow · ${text(bien.locataire)}`,
  );
  card.append(titled(figure));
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
// A long arrears is told by its first months and its length; the tenant's
// row in the property view lists every month.
const MONTHS_SHOWN = 4;
const monthsText = (months) =>
  months.length <= MONTHS_SHOWN
    ? months.map(owedText).join(", ")
    : `${months.slice(0, MONTHS_SHOWN - 1).map(owedText).join(", ")}, … ${months.length} mois`;
const owedText = (m) => `${monthText(m)} ${owedState(m)}`;
const arrearsText = (loc) => `${text(loc.nom)} (${monthsText(owedMonths(loc))})`;

// A few tenants are named; the others are counted.
const TENANTS_SHOWN = 5;
const lateText = (late) =>
  late.length <= TENANTS_SHOWN
    ? late.map(arrearsText).join(" · ")
    : `${late.slice(0, TENANTS_SHOWN).map(arrearsText).join(" · ")} · et ${late.length - TENANTS_SHOWN} autre(s)`;

// The view's own figures name the vacant properties and the tenants whose
// rent of the month is missing (active tenants only, the month as the
// backend counts it: UTC); what each tenant owes comes with the view, month
// by month. A tenant who owes is named once, with what it owes; the
// month's reminder names the others (a lease not begun yet, or a tenant
// with neither a start nor a payment).
const namesIn = (value) => (Array.isArray(value) ? value.map(text) : []);

const renderAlerts = () => {
  const portfolio = section("portfolio");
  const vacants = namesIn(portfolio.vacant_names);
  const late = list("locataires").filter((l) => l && owedMonths(l).length > 0);
  const lateNames = new Set(late.map((l) => text(l.nom)));
  const unpaid = namesIn(portfolio.unpaid_names).filter((nom) => !lateNames.has(nom));
  const { mois, annee } = currentUtcMonth();

  const blocks = [];
  if (vacants.length > 0) {
    blocks.push(alertBlock("Vacants", ` — ${vacants.join(", ")}`));
  }
  if (late.length > 0) {
    const total = portfolio.impayes_total;
    const owed = total === undefined || total === null ? "" : ` · total dû ${eurosText(total)}`;
    blocks.push(alertBlock("Loyers en retard", ` — ${lateText(late)}${owed}`));
  }
  if (unpaid.length > 0) {
    blocks.push(
      alertBlock(
        `Loyer ${pad2(mois)}/${annee}`,
        ` — pas encore encaissé pour ${unpaid.join(", ")}`,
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
  redrawIfChanged("today-alerts", [section("portfolio"), view().locataires], renderAlerts);
};

export const wire = () => {
  $("btn-new-bien").addEventListener("click", newBien);
  onClickWithin($("bien-list"), ".card", (card) => openBien(card.dataset.id));
};
