// DOM helpers shared by the views. Text from the workspace only ever reaches
// the page through textContent and form values.

export const $ = (id) => document.getElementById(id);

export const text = (value) => (value === undefined || value === null ? "" : String(value));
export const num = (value) => {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
};
export const pad2 = (value) => text(value).padStart(2, "0");

export const currentMonth = () => {
  const now = new Date();
  return { mois: now.getMonth() + 1, annee: now.getFullYear() };
};

// Half goes up (toward plus infinity); "+ 0" turns -0 into 0 so it never shows as "-0".
const roundEuros = (value) => Math.round(num(value)) + 0;
const euroFormat = new Intl.NumberFormat("fr-FR", { maximumFractionDigits: 0 });
export const formatEuros = (value) => euroFormat.format(roundEuros(value));

export const errorText = (err) => {
  if (typeof err === "string") return err;
  if (err && typeof err.message === "string") return err.message;
  return text(err);
};

export const el = (tag, className, content) => {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (content !== undefined) node.textContent = content;
  return node;
};

// Text put only where it changed: an unchanged line is not laid out again.
export const setText = (node, value) => {
  if (node.textContent !== value) node.textContent = value;
};

export const option = (value, label) => {
  const node = document.createElement("option");
  node.value = text(value);
  node.textContent = text(label);
  return node;
};

export const setStatus = (message) => {
  $("status").textContent = text(message);
};

export const showFailure = (err) => setStatus(errorText(err));

// ---- views ----

const whenShownHooks = new Map();
// `hook` runs each time the view `key` is shown.
export const whenShown = (key, hook) => whenShownHooks.set(key, hook);

export const show = (key) => {
  document.querySelectorAll("section.view").forEach((node) => {
    node.classList.toggle("hidden", node.id !== `view-${key}`);
  });
  document.querySelectorAll("nav button[data-view]").forEach((button) => {
    button.classList.toggle("active", button.dataset.view === key);
  });
  const hook = whenShownHooks.get(key);
  if (hook) hook();
};

export const isShown = (key) => !$(`view-${key}`).classList.contains("hidden");

// ---- events ----

// The submit event only fires once the browser's own field checks pass.
export const onSubmit = (formId, action) => {
  $(formId).addEventListener("submit", (event) => {
    event.preventDefault();
    action();
  });
};

// One listener for a whole region: `action` gets the element matching
// `selector` that holds the clicked node, if any inside the region.
export const onClickWithin = (region, selector, action) => {
  region.addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target.closest(selector) : null;
    if (target && region.contains(target)) action(target);
  });
};

// ---- forms ----

// A form is described once, as a table of fields, each naming its member in
// the record and the element that shows it; the same table fills the form
// from a record and reads the form into the payload sent.
//   textField   the value as typed; `blank` shown for an absent member
//   numberField the value as a number (0 when empty)
//   linked      read from an element another form fills
//   fixed       a constant of the payload
export const textField = (key, id, blank = "") => ({ key, id, blank, read: (node) => node.value });
export const numberField = (key, id) => ({ key, id, blank: "", read: (node) => num(node.value) });
export const linked = (key, id) => ({ key, id, read: (node) => node.value, fills: false });
export const fixed = (key, value) => ({ key, read: () => value, fills: false });

// Absent, empty and zero values all leave the field empty.
const formValue = (value) =>
  value === undefined || value === null || value === "" || value === 0 ? "" : String(value);

export const fillForm = (fields, record) => {
  for (const field of fields) {
    if (field.fills === false) continue;
    $(field.id).value = formValue(record[field.key]) || field.blank;
  }
};

export const readForm = (fields) => {
  const payload = {};
  for (const field of fields) payload[field.key] = field.read(field.id ? $(field.id) : null);
  return payload;
};
