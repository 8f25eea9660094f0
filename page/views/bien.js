// The property sheet and its tenant: each form edits one record. After the
// first save the form holds the id the backend gave, so the next save
// changes that record; "Nouveau bien" / "Nouveau locataire" start afresh.
// The tenant form holds one of the property's current tenants; every tenant
// of the property, past ones included, is listed below it with what each
// still owes.
import { amountText, eurosText } from "../amount.js";
import {
  monthsBetween, parseFrenchDate, parseYearMonth, rentStartMonths, yearMonthRefusal,
} from "../checks.js";
import { ask, choose, prompt } from "../dialog.js";
import { ofName } from "../labels.js";
import { list, perform, redrawIfChanged, view } from "../store.js";
import {
  $, amountField, bindFields, checkField, checkForm, clearErrorsOnInput, currentMonth,
  dateField, el, fillForm, fillSelect, fixed, linked, monthField, num, onClickWithin, onSubmit,
  option, optionalWholeField, pad2, quarterField, readForm, required, setStatus, show,
  showAmountsInFrench, text, textField, titleSelected,
} from "../ui.js";

const DELETE_QUESTION = "Supprimer ce bien ainsi que ses locataires, loyers et charges ?";
const EMAIL_REFUSED = "Adresse e-mail invalide (par exemple nom@exemple.fr).";

const BIEN_FIELDS = [
  textField("id", "bien-id"),
  textField("nom", "bien-nom", "", required("Indiquez le nom du bien.")),
  textField("type_bien", "bien-type", "appartement"),
  textField("adresse", "bien-adresse"),
  textField("ville", "bien-ville"),
  textField("code_postal", "bien-cp"),
  amountField("surface", "bien-surface"),
  amountField("prix_achat", "bien-prix"),
  amountField("credit_mensualite", "bien-credit"),
  amountField("credit_capital"),
  amountField("credit_taux"),
  optionalWholeField("credit_duree", null, {
    min: 1, max: 600, refused: "La durée va de 1 à 600 mois.",
  }),
  monthField("credit_debut"),
  textField("dpe_classe"),
  dateField("dpe_date"),
  checkField("meuble"),
  textField("notes", "bien-notes"),
];

const emailCheck = (typed) =>
  typed.trim() === "" || /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(typed.trim()) ? "" : EMAIL_REFUSED;

export const LOC_FIELDS = [
  textField("id", "loc-id"),
  linked("bien_id", "bien-id"),
  textField("nom", "loc-nom", "", required("Indiquez le nom du locataire.")),
  textField("email", "loc-email", "", emailCheck),
  amountField("loyer", "loc-loyer"),
  amountField("charges", "loc-charges"),
  dateField("debut", "loc-debut"),
  amountField("depot", "loc-depot"),
  amountField("irl_reference"),
  quarterField("irl_trimestre"),
  optionalWholeField("jour_echeance", null, {
    min: 1, max: 31, refused: "Le jour d'échéance va de 1 à 31.", blank: 1,
  }),
  textField("ref_virement"),
  monthField("suivi_depuis"),
  fixed("actif", true),
];

const bienId = () => $("bien-id").value;

// ---- what a tenant owes, from the view's `impayes` ----

// The months a tenant owes, each { mois, annee, du, recu }.
export const owedMonths = (loc) =>
  (loc && Array.isArray(loc.impayes) ? loc.impayes : []).filter((m) => m && typeof m === "object");
export const monthText = (m) => `${pad2(m.mois)}/${text(m.annee)}`;
// A month owed: "partiel" when something was received, else "impayé".
export const owedState = (m) => (num(m.recu) > 0 ? "partiel" : "impayé");

// "2026-07-31" as "31/07/2026".
const frenchDate = (iso) => {
  const parts = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text(iso));
  return parts ? `${parts[3]}/${parts[2]}/${parts[1]}` : text(iso);
};

const today = () => {
  const now = new Date();
  return `${now.getFullYear()}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}`;
};

// ---- the tenants of the property ----

const tenantsOf = (id) => list("locataires").filter((l) => l && l.bien_id === id);
// A tenant whose lease has ended is not edited in the form: saving it would
// make it current again. It stays in the list below, with what it owes.
const currentTenants = (id) => tenantsOf(id).filter((l) => l.actif === true);
const formTenant = () => {
  const id = $("loc-id").value;
  return id ? list("locataires").find((l) => l && l.id === id) : undefined;
};

// The property's current tenants to choose from, the one in the form chosen.
const renderTenantChoice = () => {
  fillSelect(
    $("loc-pick"),
    [option("", "Nouveau locataire"), ...currentTenants(bienId()).map((l) => option(l.id, l.nom))],
    $("loc-id").value,
  );
};

// Months shown open in the tenant list, by tenant id.
const opened = new Set();

const tenantRow = (loc) => {
  const owed = owedMonths(loc).length > 0;
  const lease = loc.actif === true
    ? "bail en cours"
    : `bail terminé${loc.fin ? ` le ${frenchDate(loc.fin)}` : ""}`;
  const row = el("div", "pay-row");
  row.dataset.loc = text(loc.id);
  // What it owes in all: the backend's total of the months listed.
  const total = `Reste dû : ${eurosText(num(loc.impayes_total))} (${owedMonths(loc).length} mois)`;
  row.append(
    el("span", "", `${text(loc.nom)} · ${lease}`),
    el("strong", owed ? "bad" : "ok", owed ? total : "À jour"),
  );
  const rows = [row];
  if (opened.has(text(loc.id))) {
    const months = owedMonths(loc);
    const details = el("ul", "muted");
    details.dataset.months = text(loc.id);
    if (months.length === 0) details.append(el("li", "", "Aucun mois impayé."));
    for (const m of months) {
      details.append(
        el("li", "", `${monthText(m)} : ${owedState(m)}, ${eurosText(m.recu)} reçus sur ${eurosText(m.du)}`),
      );
    }
    rows.push(details);
  }
  return rows;
};

// "Vacant" for a saved property without a current tenant, "Fin de bail…"
// for a current tenant in the form, and every tenant of the property.
const renderTenants = () => {
  const id = bienId();
  const tenant = formTenant();
  $("loc-state").textContent = id && currentTenants(id).length === 0 ? "Vacant" : "";
  $("btn-end-loc").hidden = !(tenant && tenant.actif === true);
  $("loc-list").replaceChildren(...(id ? tenantsOf(id).flatMap(tenantRow) : []));
};

const openTenant = (record) => {
  fillForm(LOC_FIELDS, record || {});
  renderTenantChoice();
  renderTenants();
};

export const openBien = (id) => {
  fillForm(BIEN_FIELDS, list("biens").find((b) => b && b.id === id) || {});
  opened.clear();
  openTenant(currentTenants(id)[0]);
  show("bien");
};

// An empty tenant form for the property: the next tenant is a record of its
// own, so the one before keeps its name on its payments and receipts.
const freshTenant = () => {
  $("form-loc").reset();
  // Hidden fields keep script-set values across reset().
  $("loc-id").value = "";
  openTenant({});
};

export const newBien = () => {
  $("form-bien").reset();
  $("bien-id").value = "";
  fillForm(BIEN_FIELDS, {});
  opened.clear();
  freshTenant();
  show("bien");
  $("bien-nom").focus();
};

// The id of the record a save just created: the one of the answer's list
// that the list before did not hold (a new record goes at the end).
const createdId = (before, after, belongs = () => true) => {
  const known = new Set(before.map((r) => r && r.id));
  for (let i = after.length - 1; i >= 0; i -= 1) {
    const record = after[i];
    if (record && !known.has(record.id) && belongs(record)) return text(record.id);
  }
  return "";
};

const saveBien = () => {
  if (!checkForm(BIEN_FIELDS)) return;
  const payload = readForm(BIEN_FIELDS);
  const before = list("biens");
  perform("save_bien", { payload }, {
    once: "form-bien",
    status: "Bien enregistré en local.",
    then: () => {
      if (!payload.id) $("bien-id").value = createdId(before, list("biens"));
      renderTenantChoice();
      renderTenants();
    },
  });
};

const deleteBien = async () => {
  const id = bienId();
  if (!id) return;
  const confirmed = await ask({
    title: "Supprimer le bien",
    question: DELETE_QUESTION,
    details: [text((list("biens").find((b) => b && b.id === id) || {}).nom)].filter(Boolean),
    confirm: "Supprimer",
    cancel: "Annuler",
    danger: true,
  });
  if (!confirmed) return;
  perform("delete_bien", { id }, {
    once: "form-bien",
    busy: ["btn-del-bien"],
    status: "Bien supprimé.",
    then: () => {
      $("form-bien").reset();
      $("bien-id").value = "";
      freshTenant();
      show("today");
    },
  });
};

const thisMonth = () => {
  const now = currentMonth();
  return `${now.annee}-${pad2(now.mois)}`;
};
const monthName = (ym) => {
  const [annee, mois] = ym.split("-").map(Number);
  return new Intl.DateTimeFormat("fr-FR", { month: "long", year: "numeric" })
    .format(new Date(annee, mois - 1, 1));
};

// A lease begun more than two months ago, without a month from which the
// rents are followed: which month? (the current one unless told). Null
// when the user closed the question without answering.
const askFollowFrom = async (payload) => {
  if (payload.suivi_depuis || !payload.debut) return "";
  const start = payload.debut.slice(0, 7);
  if (monthsBetween(start, thisMonth()) <= 2) return "";
  const typed = await prompt({
    title: "Suivi des loyers",
    question:
      `Le bail a commencé en ${monthName(start)}. À partir de quel mois l'application ` +
      "doit-elle suivre les loyers ? Les mois d'avant ne seront pas comptés comme dus.",
    label: "Mois (AAAA-MM)",
    value: thisMonth(),
    confirm: "Suivre à partir de ce mois",
    cancel: "Depuis le début du bail",
    check: yearMonthRefusal,
  });
  return typed === null ? "" : parseYearMonth(typed) || "";
};

// The last month of the tenant's last earlier rent ("" when none).
const lastChange = (loc) => {
  const terms = Array.isArray(loc.loyers_anterieurs) ? loc.loyers_anterieurs : [];
  return terms.length ? text(terms[terms.length - 1].jusqu_a) : "";
};

const CORRECT = "corriger";
const FROM_MONTH = "nouveau";

const saveLocataire = async () => {
  if (!bienId()) {
    setStatus("Enregistrez d'abord le bien.");
    return;
  }
  if (!checkForm(LOC_FIELDS)) return;
  // Members the form does not show (the end of the lease, the earlier
  // rents, the last revision) are sent back as they are, so that a save
  // never resets them; what the view adds is not the tenant's.
  const earlier = formTenant();
  const { impayes, ...kept } = earlier || {};
  const payload = { ...kept, ...readForm(LOC_FIELDS) };
  // Asked for a new tenant or a lease start changed, not at every save.
  if (!earlier || text(earlier.debut) !== payload.debut) {
    payload.suivi_depuis = payload.suivi_depuis || (await askFollowFrom(payload));
  }
  let newTerm = null;
  if (earlier && (num(earlier.loyer) !== payload.loyer || num(earlier.charges) !== payload.charges)) {
    // The new rent starts this month unless told: a month back to three
    // years, from the lease's first month and after the last change.
    const months = rentStartMonths({
      current: thisMonth(), debut: payload.debut, after: lastChange(earlier),
    });
    const answer = await choose({
      title: "Changement de loyer",
      question: `${ofName("Le loyer", text(earlier.nom))} passe de ${eurosText(num(earlier.loyer))} + ` +
        `${eurosText(num(earlier.charges))} à ${eurosText(payload.loyer)} + ${eurosText(payload.charges)}.`,
      month: {
        label: "Premier mois du nouveau loyer",
        months: months.map((m) => ({ value: m, label: monthName(m) })),
        value: months[0],
      },
      choices: [
        { label: (m) => `Nouveau loyer ${ofName("à partir", monthName(m))}`, value: FROM_MONTH },
        { label: "Corriger le loyer pour toute la durée du bail", value: CORRECT },
      ],
    });
    if (answer === null) return;
    if (answer.value === FROM_MONTH) {
      newTerm = { id: earlier.id, loyer: payload.loyer, charges: payload.charges, depuis: answer.month };
      payload.loyer = num(earlier.loyer);
      payload.charges = num(earlier.charges);
    }
  }
  const before = list("locataires");
  perform("save_locataire", { payload }, {
    once: "form-loc",
    status: "Locataire enregistré.",
    then: () => {
      if (!payload.id) {
        const ofThisBien = (l) => l.bien_id === payload.bien_id;
        $("loc-id").value = createdId(before, list("locataires"), ofThisBien);
      }
      renderTenantChoice();
      renderTenants();
      if (newTerm) {
        return perform("changer_loyer", newTerm, {
          status: `${ofName("Nouveau loyer", text(payload.nom))} ` +
            `${ofName("à partir", monthName(newTerm.depuis))}.`,
          then: () => openTenant(list("locataires").find((l) => l && l.id === newTerm.id)),
        });
      }
      return undefined;
    },
  });
};

// The loan's schedule, as the backend gives it (its texts shown as given).
const showSchedule = () => {
  const id = bienId();
  if (!id) {
    setStatus("Enregistrez d'abord le bien.");
    return;
  }
  perform("echeancier", { id }, {
    view: null,
    then: (answer) => {
      const rows = Array.isArray(answer) ? answer : Array.isArray(answer && answer.echeances)
        ? answer.echeances : [];
      const shown = (value) => (typeof value === "string" ? value : eurosText(num(value)));
      $("echeancier-body").replaceChildren(...rows.map((r) => {
        const row = el("tr");
        row.append(el("td", "", `${pad2(r.mois)}/${text(r.annee)}`));
        for (const key of ["echeance", "interets", "capital", "restant"]) {
          row.append(el("td", "num", shown(r[`${key}_texte`] ?? r.textes?.[key] ?? r[key])));
        }
        return row;
      }));
      $("echeancier").hidden = false;
      setStatus(rows.length ? `Tableau d'amortissement : ${rows.length} échéances.` :
        "Renseignez le prêt (capital, taux, durée, première échéance).");
    },
  });
};

const endLocataire = async () => {
  const tenant = formTenant();
  if (!tenant) return;
  const nom = text(tenant.nom);
  let fin = await prompt({
    title: "Fin de bail",
    question: `${ofName("Le bail", nom)} se termine le :`,
    label: "Date de fin (jj/mm/aaaa)",
    value: frenchDate(today()),
    confirm: "Terminer le bail",
    check: (value) => (parseFrenchDate(value) ? "" : "Indiquez la date de fin (jj/mm/aaaa)."),
  });
  if (fin === null) return;
  fin = parseFrenchDate(fin);
  const id = bienId();
  perform("end_locataire", { id: tenant.id, fin }, {
    status: `${ofName("Bail", nom)} terminé le ${frenchDate(fin)}.`,
    then: () => {
      if (bienId() === id) openTenant(currentTenants(id)[0]);
    },
  });
};

const pickTenant = () => {
  const id = $("loc-pick").value;
  if (!id) {
    freshTenant();
    return;
  }
  openTenant(list("locataires").find((l) => l && l.id === id));
};

// The forms hold what the user types: a new view does not overwrite them;
// only the choice of tenants and the list of tenants follow the records.
export const render = () => {
  redrawIfChanged("loc-pick", [view().locataires, bienId()], () => {
    renderTenantChoice();
    renderTenants();
  });
};

export const wire = () => {
  bindFields($("form-bien"), BIEN_FIELDS);
  bindFields($("form-loc"), LOC_FIELDS);
  clearErrorsOnInput("form-bien");
  clearErrorsOnInput("form-loc");
  showAmountsInFrench(BIEN_FIELDS);
  showAmountsInFrench(LOC_FIELDS);
  $("btn-del-bien").addEventListener("click", deleteBien);
  $("btn-bien-nouveau").addEventListener("click", newBien);
  $("btn-loc-nouveau").addEventListener("click", () => {
    freshTenant();
    $("loc-nom").focus();
  });
  $("btn-end-loc").addEventListener("click", endLocataire);
  $("btn-echeancier").addEventListener("click", showSchedule);
  for (const id of ["bien-dpe-classe"]) $(id).addEventListener("change", () => titleSelected($(id)));
  $("loc-pick").addEventListener("change", pickTenant);
  $("bien-type").addEventListener("change", () => titleSelected($("bien-type")));
  onSubmit("form-bien", saveBien);
  onSubmit("form-loc", saveLocataire);
  onClickWithin($("loc-list"), "[data-loc]", (row) => {
    const id = row.dataset.loc;
    if (!opened.delete(id)) opened.add(id);
    renderTenants();
  });
};
