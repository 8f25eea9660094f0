// The property sheet and its tenant: both forms are filled from the view and
// read back into the payloads from the same field tables. The tenant form
// holds the property's current tenant; its past tenants are listed below it
// with what each still owes.
import { prompt } from "../dialog.js";
import { list, perform, redrawIfChanged, view } from "../store.js";
import {
  $, el, fillForm, fixed, formatEuros, linked, num, numberField, onClickWithin, onSubmit, pad2,
  readForm, setStatus, show, text, textField,
} from "../ui.js";

const DELETE_QUESTION = "Supprimer ce bien ainsi que ses locataires, loyers et charges ?";

const BIEN_FIELDS = [
  textField("id", "bien-id"),
  textField("nom", "bien-nom"),
  textField("type_bien", "bien-type", "appartement"),
  textField("adresse", "bien-adresse"),
  textField("ville", "bien-ville"),
  textField("code_postal", "bien-cp"),
  numberField("surface", "bien-surface"),
  numberField("prix_achat", "bien-prix"),
  numberField("credit_mensualite", "bien-credit"),
  textField("notes", "bien-notes"),
];

const LOC_FIELDS = [
  textField("id", "loc-id"),
  linked("bien_id", "bien-id"),
  textField("nom", "loc-nom"),
  textField("email", "loc-email"),
  numberField("loyer", "loc-loyer"),
  numberField("charges", "loc-charges"),
  textField("debut", "loc-debut"),
  numberField("depot", "loc-depot"),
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

// An amount as a sentence gives it: "980", "1 360", "300,25".
const wholeFormat = new Intl.NumberFormat("fr-FR", { maximumFractionDigits: 0 });
const centsFormat = new Intl.NumberFormat("fr-FR", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
export const amountText = (value) => {
  const n = num(value);
  return Number.isInteger(n) ? wholeFormat.format(n) : centsFormat.format(n);
};

// "2026-07-31" as "31/07/2026".
const frenchDate = (iso) => {
  const parts = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text(iso));
  return parts ? `${parts[3]}/${parts[2]}/${parts[1]}` : text(iso);
};

const today = () => {
  const now = new Date();
  return `${now.getFullYear()}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}`;
};

// ---- the tenant form and the tenants of the property ----

const tenantsOf = (id) => list("locataires").filter((l) => l && l.bien_id === id);
const currentTenant = (id) => tenantsOf(id).find((l) => l.actif === true);
const formTenant = () => {
  const id = $("loc-id").value;
  return id ? list("locataires").find((l) => l && l.id === id) : undefined;
};

const fillTenantForm = (id) => fillForm(LOC_FIELDS, currentTenant(id) || {});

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

const renderTenants = () => {
  const id = bienId();
  const tenant = formTenant();
  $("loc-state").textContent = id && !currentTenant(id) ? "Vacant" : "";
  $("btn-end-loc").hidden = !(tenant && tenant.actif === true);
  $("loc-list").replaceChildren(...(id ? tenantsOf(id).flatMap(tenantRow) : []));
};

export const openBien = (id) => {
  fillForm(BIEN_FIELDS, list("biens").find((b) => b && b.id === id) || {});
  fillTenantForm(id);
  opened.clear();
  renderTenants();
  show("bien");
};

export const newBien = () => {
  $("form-bien").reset();
  $("form-loc").reset();
  // Hidden fields keep script-set values across reset().
  $("bien-id").value = "";
  $("loc-id").value = "";
  renderTenants();
  show("bien");
};

// An empty tenant form for the property: the next tenant is a record of its
// own, so the one before keeps its name on its payments and receipts.
const newLocataire = () => {
  fillForm(LOC_FIELDS, {});
  $("loc-id").value = "";
  renderTenants();
  $("loc-nom").focus();
};

const saveBien = () =>
  perform("save_bien", { payload: readForm(BIEN_FIELDS) }, {
    status: "Bien enregistré en local.",
    then: () => show("today"),
  });

const deleteBien = () => {
  const id = bienId();
  if (!id) return;
  if (!window.confirm(DELETE_QUESTION)) return;
  perform("delete_bien", { id }, { then: () => show("today") });
};

const saveLocataire = () => {
  if (!bienId()) {
    setStatus("Enregistrez d'abord le bien.");
    return;
  }
  // Members the form does not show (an end date, say) are sent back as
  // they are; what the view adds is not the tenant's.
  const { impayes, ...kept } = formTenant() || {};
  perform("save_locataire", { payload: { ...kept, ...readForm(LOC_FIELDS) } }, {
    status: "Locataire enregistré.",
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
      fillTenantForm(id);
      renderTenants();
    },
  });
};

export const render = () => {
  redrawIfChanged("loc-list", [view().locataires, bienId()], renderTenants);
};

export const wire = () => {
  $("btn-del-bien").addEventListener("click", deleteBien);
  $("btn-end-loc").addEventListener("click", endLocataire);
  $("btn-new-loc").addEventListener("click", newLocataire);
  onSubmit("form-bien", saveBien);
  onSubmit("form-loc", saveLocataire);
  onClickWithin($("loc-list"), "[data-loc]", (row) => {
    const id = row.dataset.loc;
    if (!opened.delete(id)) opened.add(id);
    renderTenants();
  });
};
