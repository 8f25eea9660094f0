// The rent revision by the IRL index: the tenants whose lease allows one
// now, and each revision shown with its computation before it is applied.
import { eurosText, parseAmount } from "../amount.js";
import { ask, prompt } from "../dialog.js";
import { ofName } from "../labels.js";
import { list, perform, redrawIfChanged, view } from "../store.js";
import { $, el, num, onClickWithin, text } from "../ui.js";

const indexFormat = new Intl.NumberFormat("fr-FR", {
  minimumFractionDigits: 2,
  maximumFractionDigits: 6,
});
const INDEX_REFUSED = "Indiquez un indice positif, par exemple 145,47.";

// To the cent, a half away from zero, judged on the shortest decimal form
// of the number: the rounding the window applies when it revises the rent.
export const roundCents = (value) => {
  if (!Number.isFinite(value)) return value;
  const digits = Math.abs(value).toString();
  if (digits.includes("e")) return Math.sign(value) * Math.round(Math.abs(value) * 100) / 100;
  const [whole, fraction = ""] = digits.split(".");
  if (fraction.length <= 2) return value;
  const cents = BigInt(whole + fraction.slice(0, 2)) + (fraction[2] >= "5" ? 1n : 0n);
  return (value < 0 ? -1 : 1) * Number(cents) / 100;
};

const dueTenants = () => {
  const due = new Set(list("revisions_irl"));
  return list("locataires").filter((l) => l && due.has(l.id));
};

const drawAlert = () => {
  const tenants = dueTenants();
  if (tenants.length === 0) {
    $("irl-alerts").replaceChildren();
    return;
  }
  const block = el("div", "alert");
  block.append(
    el("strong", "", "Révision IRL possible"),
    ` — ${tenants.map((l) => text(l.nom)).join(", ")}`,
  );
  const actions = el("div", "alert-actions");
  for (const tenant of tenants) {
    const button = el("button", "ghost", ofName("Réviser le loyer", text(tenant.nom)));
    button.type = "button";
    button.dataset.irl = text(tenant.id);
    actions.append(button);
  }
  block.append(actions);
  $("irl-alerts").replaceChildren(block);
};

export const render = () =>
  redrawIfChanged("irl-alerts", [view().revisions_irl, view().locataires], drawAlert);

const QUARTER_REFUSED = "Indiquez le trimestre de l'indice, par exemple T2 2026.";
const isQuarter = (typed) => /^T[1-4] \d{4}$/.test(typed);
// The quarter one year after the lease's ("T2 2025" → "T2 2026"), or "".
const quarterAfter = (quarter) =>
  isQuarter(text(quarter)) ? `${quarter.slice(0, 3)}${Number(quarter.slice(3)) + 1}` : "";
// The index already typed for that quarter, as the field shows it.
const knownIndex = (quarter) => {
  const indices = view().irl_indices;
  const value = indices && typeof indices === "object" ? indices[quarter] : undefined;
  return typeof value === "number" && value > 0 ? indexFormat.format(value).replace(/\s/g, "") : "";
};

const revise = async (id) => {
  const tenant = list("locataires").find((l) => l && l.id === id);
  if (!tenant) return;
  const reference = num(tenant.irl_reference);
  const typedQuarter = await prompt({
    title: "Révision IRL",
    question:
      `Trimestre du nouvel indice pour ${text(tenant.nom)}` +
      (isQuarter(text(tenant.irl_trimestre)) ? ` (indice du bail : ${text(tenant.irl_trimestre)}).` : "."),
    label: "Trimestre (T1 à T4 et l'année)",
    value: quarterAfter(tenant.irl_trimestre),
    confirm: "Continuer",
    check: (value) => (value.trim() === "" || isQuarter(value.trim()) ? "" : QUARTER_REFUSED),
  });
  if (typedQuarter === null) return;
  const quarter = typedQuarter.trim();
  const typed = await prompt({
    title: "Révision IRL",
    question:
      `${ofName("Loyer actuel", text(tenant.nom))} : ${eurosText(num(tenant.loyer))}, ` +
      `indice de référence du bail : ${indexFormat.format(reference)}.`,
    label: "Nouvel indice IRL",
    value: quarter ? knownIndex(quarter) : "",
    confirm: "Calculer",
    check: (value) => {
      const index = parseAmount(value);
      return index !== null && index > 0 ? "" : INDEX_REFUSED;
    },
  });
  if (typed === null) return;
  const index = parseAmount(typed);
  const rent = roundCents((num(tenant.loyer) * index) / reference);
  const computation =
    `${eurosText(num(tenant.loyer))} × ${indexFormat.format(index)} / ` +
    `${indexFormat.format(reference)} = ${eurosText(rent)}`;
  const confirmed = await ask({
    title: "Révision IRL",
    question: `Appliquer ce nouveau loyer à ${text(tenant.nom)} ?`,
    details: [computation],
    confirm: "Appliquer",
  });
  if (!confirmed) return;
  const args = quarter ? { id, irl_nouveau: index, trimestre: quarter } : { id, irl_nouveau: index };
  await perform("reviser_loyer", args, {
    status: `Loyer révisé pour ${text(tenant.nom)} : ${computation}`,
  });
};

export const wire = () => {
  onClickWithin($("irl-alerts"), "button[data-irl]", (button) => revise(button.dataset.irl));
};
