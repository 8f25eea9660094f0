// The landlord's calendar, as the backend dates it (`echeances`): the view
// "Échéances" lists every item with the money at stake; the portfolio's
// first block names what falls due within 30 days, past items still open
// included.
import { eurosText } from "../amount.js";
import { bienName, list, redrawIfChanged, view } from "../store.js";
import { $, el, onClickWithin, show, text } from "../ui.js";

export const ECHEANCE_LABELS = {
  revision_irl: "Révision IRL",
  revision_irl_limite: "Limite de révision",
  depot: "Dépôt de garantie",
  depot_retard: "Dépôt en retard",
  fin_bail: "Fin de bail",
  regularisation: "Régularisation",
  dpe_expire: "DPE",
  dpe_interdiction: "Interdiction de louer",
  loyer: "Loyer",
};
const labelOf = (type) => ECHEANCE_LABELS[type] || text(type);

const SOON_DAYS = 30;
const SOON_SHOWN = 3;

// Today on the UTC calendar, as the backend dated the items, and the day
// `days` later, both "AAAA-MM-JJ".
const isoDay = (date) => date.toISOString().slice(0, 10);
const todayIso = () => isoDay(new Date());
const laterIso = (days) => isoDay(new Date(Date.now() + days * 86400000));

const isDay = (value) => typeof value === "string" && /^\d{4}-\d{2}-\d{2}$/.test(value);
const items = () => list("echeances").filter((e) => e && isDay(e.date));

// "JJ/MM/AAAA"
const dayText = (iso) => `${iso.slice(8, 10)}/${iso.slice(5, 7)}/${iso.slice(0, 4)}`;
// The amount comes in cents; "—" when none is at stake.
const moneyText = (cents) =>
  typeof cents === "number" && Number.isFinite(cents) ? eurosText(cents / 100) : "—";

const row = (item, today) => {
  const tr = el("tr");
  tr.dataset.type = text(item.type);
  if (item.date < today) tr.classList.add("passee");
  const what = el("td");
  what.append(el("span", "ligne", labelOf(item.type)), text(item.titre));
  const property = el("td", "", bienName(item.bien_id));
  tr.append(el("td", "num", dayText(item.date)), what, property,
            el("td", "num", moneyText(item.montant)));
  return tr;
};

const drawTable = () => {
  const all = items();
  const today = todayIso();
  const body = $("echeances-body");
  if (all.length === 0) {
    const empty = el("td", "muted", "Rien à prévoir sur l'année qui vient.");
    empty.colSpan = 4;
    const tr = el("tr");
    tr.append(empty);
    body.replaceChildren(tr);
    return;
  }
  body.replaceChildren(...all.map((item) => row(item, today)));
};

// What falls due within 30 days, the oldest first; a few are named, the
// others counted.
const drawSoon = () => {
  const limit = laterIso(SOON_DAYS);
  const soon = items().filter((e) => e.date <= limit);
  const region = $("echeances-soon");
  if (soon.length === 0) {
    region.replaceChildren();
    return;
  }
  const today = todayIso();
  const block = el("div", "alert");
  block.append(el("strong", "", "À faire sous 30 jours"));
  const lines = el("ul", "echeances-soon");
  for (const item of soon.slice(0, SOON_SHOWN)) {
    const money = typeof item.montant === "number" ? ` · ${moneyText(item.montant)}` : "";
    const li = el("li", item.date < today ? "passee" : "", `${dayText(item.date)} — ${text(item.titre)}${money}`);
    lines.append(li);
  }
  block.append(lines);
  const actions = el("div", "alert-actions");
  const more = soon.length > SOON_SHOWN ? ` (et ${soon.length - SOON_SHOWN} autre(s))` : "";
  const button = el("button", "ghost", `Voir les échéances${more}`);
  button.type = "button";
  button.id = "btn-voir-echeances";
  actions.append(button);
  block.append(actions);
  region.replaceChildren(block);
};

export const render = () => {
  redrawIfChanged("echeances-body", [view().echeances, view().biens], drawTable);
  redrawIfChanged("echeances-soon", [view().echeances], drawSoon);
};

export const wire = () => {
  onClickWithin($("echeances-soon"), "#btn-voir-echeances", () => show("echeances"));
};
