// The property sheet and its tenant: each form edits one record. After the
// first save the form holds the id the backend gave, so the next save
// changes that record; "Nouveau bien" / "Nouveau locataire" start afresh.
// The tenant form holds one of the property's current tenants; every tenant
// of the property, past ones included, is listed below it with what each
// still owes.
import { amountText } from "../amount.js";
import { ask, prompt } from "../dialog.js";
import { list, perform, redrawIfChanged, view } from "../store.js";
import {
  $, amountField, checkForm, clearErrorsOnInput, el, fillForm, fillSelect, fixed, formatEuros,
  linked, num, onClickWithin, onSubmit, option, pad2, readForm, required, setStatus, show,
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
  textField("debut", "loc-debut"),
  amountField("depot", "loc-depot"),
  fixed("actif", true),
];

const bienId = () => $("bien-id").value;

// ---- what a tenant owes, from the view's `impayes` ----

// The months a tenant owes, each { mois, annee, du, recu }.
export const owedMonths = (loc) =>
  (loc && Array.isArray(loc.impayes) ? loc.impayes : []).filter((m) => m && typeof m === "object");
export const owedTotal = (loc) =>
  owedMonths(loc).reduce((sum, m) => sum + (num(m.du) - num(m.recu)), 0);
export const monthText = (m) => `${pad2(m.mois)}/${text(m.annee)}`;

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
  const owed = owedTotal(loc);
  const lease = loc.actif === true
    ? "bail en cours"
    : `bail terminé${loc.fin ? ` le ${frenchDate(loc.fin)}` : ""}`;
  const row = el("div", "pay-row");
  row.dataset.loc = text(loc.id);
  row.append(
    el("span", "", `${text(loc.nom)} · ${lease}`),
    el("strong", owed > 0 ? "bad" : "ok", owed > 0 ? `doit ${formatEuros(owed)} €` : "à jour"),
  );
  const rows = [row];
  if (opened.has(text(loc.id))) {
    const months = owedMonths(loc);
    const details = el("ul", "muted");
    details.dataset.months = text(loc.id);
    if (months.length === 0) details.append(el("li", "", "Aucun mois impayé."));
    for (const m of months) {
      details.append(
        el("li", "", `${monthText(m)} : ${amountText(m.recu)} € reçus sur ${amountText(m.du)} €`),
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

const saveLocataire = () => {
  if (!bienId()) {
    setStatus("Enregistrez d'abord le bien.");
    return;
  }
  if (!checkForm(LOC_FIELDS)) return;
  // Members the form does not show (the end of the lease, the IRL index and
  // its last revision) are sent back as they are, so that a save never
  // resets them; what the view adds is not the tenant's.
  const { impayes, ...kept } = formTenant() || {};
  const payload = { ...kept, ...readForm(LOC_FIELDS) };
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
    },
  });
};

const endLocataire = async () => {
  const tenant = formTenant();
  if (!tenant) return;
  const nom = text(tenant.nom);
  const fin = await prompt({
    title: "Fin de bail",
    question: `Le bail de ${nom} se termine le :`,
    label: "Date de fin",
    type: "date",
    value: today(),
    confirm: "Terminer le bail",
    check: (value) =>
      /^\d{4}-\d{2}-\d{2}$/.test(value) ? "" : "Indiquez la date de fin (AAAA-MM-JJ).",
  });
  if (fin === null) return;
  const id = bienId();
  perform("end_locataire", { id: tenant.id, fin }, {
    status: `Bail de ${nom} terminé le ${frenchDate(fin)}.`,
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
