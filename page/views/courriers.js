// The letters to a tenant: the rent call of a month, the reminder and the
// formal notice, the yearly charges statement (shown, then written), and the
// deposit's return once the lease has ended. Every amount comes from the
// backend; the page only shows it. A written letter is offered beside the
// status line, with "Envoyer par e-mail" when the tenant has an address.
import { amountForField, eurosText, parseAmount } from "../amount.js";
import { offerFile } from "../documents.js";
import { chargeCategoryLabel } from "../labels.js";
import { byId, list, perform, redrawIfChanged, view } from "../store.js";
import {
  $, currentMonth, el, fillSelect, num, onSubmit, option, setStatus, setText, text,
} from "../ui.js";

const tenantId = () => $("cour-loc").value;
const tenant = () => byId("locataires").get(tenantId());

const chosenMonth = () => {
  const mois = Math.trunc(num($("cour-mois").value));
  const annee = Math.trunc(num($("cour-annee").value));
  return { mois, annee: annee > 0 ? annee : currentMonth().annee };
};

// Writes a letter and offers it.
const writeLetter = (command, args, what) =>
  perform(command, args, {
    view: null,
    status: (path) => `${what} écrit : ${text(path)}`,
    then: (path) => offerFile(path, args.id),
  });

// ---- the charges statement ----

let statementOf = { id: "", annee: 0 };

const drawStatement = (s) => {
  const rows = Array.isArray(s && s.recuperables) ? s.recuperables : [];
  $("regul-rows").replaceChildren(
    ...rows.map((r) => {
      const row = el("tr");
      row.append(el("td", "", chargeCategoryLabel(r.categorie)), el("td", "", text(r.libelle)),
                 el("td", "num", eurosText(r.montant)));
      return row;
    }),
  );
  const line = (label, amount, className = "") => {
    const row = el("tr", className);
    row.append(el("th", "", label), el("td"), el("td", "num", eurosText(amount)));
    return row;
  };
  const solde = num(s.solde);
  $("regul-foot").replaceChildren(
    line("Total des charges récupérables", s.total_recuperable, "total"),
    line("Provisions pour charges reçues", s.provisions),
    solde >= 0 ? line("Reste à payer", solde, "total")
               : line("À vous rembourser", Math.abs(solde), "total"),
  );
  setText($("regul-title"), `Régularisation des charges — année ${statementOf.annee}`);
  $("regul-box").hidden = false;
};

const showStatement = () => {
  statementOf = { id: tenantId(), annee: chosenMonth().annee };
  perform("regularisation_charges", { id: statementOf.id, annee: statementOf.annee }, {
    view: null,
    status: "Régularisation calculée.",
    then: drawStatement,
  });
};

// ---- the deposit ----

const retenueRow = (libelle = "", montant = "") => {
  const row = el("div", "retenue");
  const label = el("input");
  label.type = "text";
  label.className = "retenue-libelle";
  label.placeholder = "Libellé";
  label.value = libelle;
  const amount = el("input");
  amount.type = "text";
  amount.inputMode = "decimal";
  amount.className = "retenue-montant";
  amount.placeholder = "Montant €";
  amount.value = montant;
  const remove = el("button", "ghost", "Retirer");
  remove.type = "button";
  remove.addEventListener("click", () => row.remove());
  row.append(label, amount, remove);
  return row;
};

// The form as the tenant's record says: what was recorded, else the
// arrears proposed as the first deduction.
const fillDeposit = (l) => {
  const restitution = (l && l.depot_restitution) || {};
  const recorded = Array.isArray(restitution.retenues) ? restitution.retenues : [];
  $("depot-date").value = text(restitution.date);
  const rows = recorded.map((r) => retenueRow(text(r.libelle), amountForField(r.montant)));
  if (rows.length === 0 && text(restitution.date) === "" && num(l && l.impayes_total) > 0)
    rows.push(retenueRow("Loyers et charges impayés", amountForField(l.impayes_total)));
  $("depot-retenues").replaceChildren(...rows);
};

const drawDeposit = () => {
  const l = tenant();
  const ended = l && l.actif !== true && text(l.fin) !== "";
  $("form-depot").hidden = !ended;
  if (!l) return setText($("depot-info"), "");
  if (!ended) {
    setText($("depot-info"), "Bail en cours : le dépôt se restitue une fois le bail terminé.");
    return undefined;
  }
  const restitution = l.depot_restitution || {};
  let info = `Dépôt de garantie : ${eurosText(l.depot)}.`;
  if (text(restitution.date) !== "") {
    info += ` Restitution enregistrée le ${text(restitution.date)}.`;
  } else {
    info += ` À restituer au plus tard le ${text(l.depot_echeance)}.`;
    if (num(l.depot_penalite) > 0)
      info += ` Majoration due à ce jour : ${eurosText(l.depot_penalite)}.`;
  }
  setText($("depot-info"), info);
  return undefined;
};

const readRetenues = () => {
  const retenues = [];
  for (const row of $("depot-retenues").querySelectorAll(".retenue")) {
    const libelle = row.querySelector(".retenue-libelle").value.trim();
    const typed = row.querySelector(".retenue-montant").value;
    if (libelle === "" && typed.trim() === "") continue;
    const montant = parseAmount(typed);
    if (libelle === "" || montant === null || montant < 0) return null;
    retenues.push({ libelle, montant });
  }
  return retenues;
};

const saveDeposit = () => {
  const retenues = readRetenues();
  if (retenues === null) {
    setStatus("Chaque retenue a besoin d'un libellé et d'un montant positif.");
    return;
  }
  perform("restituer_depot", { id: tenantId(), date: $("depot-date").value.trim(), retenues }, {
    status: "Restitution du dépôt enregistrée.",
  });
};

// ---- the view ----

let shownTenant = null;

export const render = () => {
  redrawIfChanged("cour-loc", [view().locataires], () => {
    fillSelect($("cour-loc"), list("locataires").map((l) => option(l.id, text(l.nom))));
  });
  if ($("cour-mois").value === "") $("cour-mois").value = String(currentMonth().mois);
  if ($("cour-annee").value === "") $("cour-annee").value = String(currentMonth().annee);
  drawDeposit();
  const l = tenant();
  if (l !== shownTenant) {
    // A new tenant chosen, or the record changed: the form says it again.
    if (!shownTenant || !l || shownTenant.id !== l.id ||
        JSON.stringify(shownTenant.depot_restitution) !== JSON.stringify(l.depot_restitution))
      fillDeposit(l);
    shownTenant = l;
  }
  if (statementOf.id !== tenantId()) $("regul-box").hidden = true;
};

export const wire = () => {
  $("cour-loc").addEventListener("change", render);
  $("btn-avis").addEventListener("click", () => {
    const { mois, annee } = chosenMonth();
    writeLetter("export_avis_echeance", { id: tenantId(), mois, annee }, "Avis d'échéance");
  });
  $("btn-relance").addEventListener("click", () =>
    writeLetter("export_relance", { id: tenantId() }, "Relance"));
  $("btn-demeure").addEventListener("click", () =>
    writeLetter("export_mise_en_demeure", { id: tenantId() }, "Mise en demeure"));
  $("btn-regul").addEventListener("click", showStatement);
  $("btn-regul-pdf").addEventListener("click", () =>
    writeLetter("export_regularisation", { id: statementOf.id, annee: statementOf.annee },
                "Décompte de régularisation"));
  $("btn-add-retenue").addEventListener("click", () =>
    $("depot-retenues").append(retenueRow()));
  onSubmit("form-depot", saveDeposit);
  $("btn-depot-pdf").addEventListener("click", () =>
    writeLetter("export_restitution_depot", { id: tenantId() }, "Décompte du dépôt"));
};
