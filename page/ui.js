// DOM helpers shared by the views. Text from the workspace only ever reaches
// the page through textContent and form values.
import { amountForField, parseAmount } from "./amount.js";
import {
  amountRefusal, dateRefusal, frenchDate, parseFrenchDate, parseYearMonth, quarterRefusal,
  quarterTyped, wholeRefusal, yearMonthRefusal,
} from "./checks.js";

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

export const setStatus = (message) => setText($("status"), text(message));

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

// Every form is checked by the page itself (the forms are `novalidate`): the
// engine's own bubbles would speak the system's language, not the page's.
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

// ---- long lists ----

// A list of thousands of rows in a box that scrolls: only the rows in sight
// of the box, and a few around them, are in the page. Every row is
// `rowHeight` tall; `drawRow(item, index)` makes one. The box holds one
// element of class `window-rows`, as tall as every row together, in which
// the rows are placed.
export const windowedList = (box, { rowHeight, rowsInSight, rowsAround = 5, drawRow }) => {
  const spacer = box.querySelector(".window-rows");
  let items = [];
  let scrollTop = 0;  // as the box's last scroll said: reading it would lay the page out
  let firstDrawn = -1;
  const draw = (force) => {
    const lastFirst = Math.max(0, items.length - rowsInSight - rowsAround);
    const first = Math.min(lastFirst, Math.max(0, Math.floor(scrollTop / rowHeight) - rowsAround));
    if (!force && first === firstDrawn) return;
    firstDrawn = first;
    const end = Math.min(items.length, first + rowsInSight + 2 * rowsAround);
    const rows = [];
    for (let i = first; i < end; i += 1) {
      const row = drawRow(items[i], i);
      row.style.top = `${i * rowHeight}px`;
      row.style.height = `${rowHeight}px`;
      rows.push(row);
    }
    spacer.replaceChildren(...rows);
  };
  box.addEventListener(
    "scroll",
    () => {
      scrollTop = box.scrollTop;
      draw(false);
    },
    { passive: true },
  );
  return {
    // Shows `next`; `toTop` scrolls back to its first row.
    show: (next, { toTop = false } = {}) => {
      items = next;
      spacer.style.height = `${items.length * rowHeight}px`;
      if (toTop) {
        scrollTop = 0;
        box.scrollTop = 0;
      }
      draw(true);
    },
  };
};

// ---- names too long for their box ----

// A select shows its chosen option whole on hover (the box cuts it).
export const titleSelected = (select) => {
  const chosen = select.selectedIndex >= 0 ? select.options[select.selectedIndex] : null;
  const title = chosen ? chosen.textContent : "";
  if (select.title !== title) select.title = title;
};

// Fills `select` with `options` (built by option()), keeping the chosen value
// when it is still offered, else the first. Returns the value chosen.
export const fillSelect = (select, options, keep = select.value) => {
  select.replaceChildren(...options);
  const kept = options.findIndex((node) => node.value === keep);
  select.selectedIndex = kept >= 0 ? kept : options.length > 0 ? 0 : -1;
  titleSelected(select);
  return select.value;
};

// ---- forms ----

// A form is described once, as a table of fields, each naming its member in
// the record and the element that shows it; the same table fills the form
// from a record, checks what was typed and reads it into the payload sent.
//   textField    the value as typed; `blank` shown for an absent member
//   numberField  the value as a number (0 when empty)
//   amountField  an amount as a French landlord types it ("1 234,56",
//                "510.50"); shown back in French form; refused when it is
//                not one, or negative unless `negative`
//   wholeField   a whole number within `min`..`max` (a month, a year)
//   linked       read from an element another form fills
//   fixed        a constant of the payload
// `check(text)` returns a French sentence when the field is refused; it is
// shown next to the field and nothing is sent.
export const textField = (key, id, blank = "", check = () => "") => ({
  key, id, blank, read: (node) => node.value, check,
});
export const numberField = (key, id) => ({ key, id, blank: "", read: (node) => num(node.value) });
export const linked = (key, id) => ({ key, id, read: (node) => node.value, fills: false });
export const fixed = (key, value) => ({ key, read: () => value, fills: false });

export const required = (sentence) => (typed) => (typed.trim() === "" ? sentence : "");

export { amountRefusal };

export const amountField = (key, id, rules = {}) => ({
  key,
  id,
  blank: "",
  show: amountForField,
  read: (node) => parseAmount(node.value) ?? 0,
  check: (typed) => amountRefusal(typed, rules),
  rules,
});

// An amount typed in another form ("510.5") is shown back in French form
// ("510,50") once the field is left; one the field refuses stays as typed,
// for its message to point at.
export const showAmountsInFrench = (fields) => {
  for (const field of fields) {
    if (!field.rules) continue;
    const node = nodeOf(field);
    node.addEventListener("change", () => {
      if (node.value.trim() === "" || amountRefusal(node.value, field.rules)) return;
      node.value = amountForField(parseAmount(node.value)) || "0";
    });
  }
};

export const wholeField = (key, id, { min, max, refused }) => ({
  key,
  id,
  blank: "",
  read: (node) => Number(node.value.trim()),
  check: (typed) => wholeRefusal(typed, { min, max, refused }),
});

// A field's element: its `id`, or the element of its form named as its key
// (fields bound by bindFields).
export const nodeOf = (field) =>
  field.form ? field.form.elements.namedItem(field.key) : field.id ? $(field.id) : null;

// Binds `fields` to the elements of `form` named as their keys: each field
// is written once in the page, as a named element of its form.
export const bindFields = (form, fields) => {
  for (const field of fields) if (!field.id && field.fills !== false) field.form = form;
  return fields;
};

// A date typed in French ("15/03/2025", "15032025"), sent as "AAAA-MM-JJ".
export const dateField = (key, id = null, rules = {}) => ({
  key, id, blank: "",
  show: (value) => frenchDate(value),
  read: (node) => parseFrenchDate(node.value) || "",
  check: (typed) => dateRefusal(typed, rules),
});
// A month "AAAA-MM" (empty: none).
export const monthField = (key, id = null) => ({
  key, id, blank: "",
  read: (node) => parseYearMonth(node.value) || "",
  check: yearMonthRefusal,
});
// The quarter of a rent index, "T2 2025".
export const quarterField = (key, id = null) => ({
  key, id, blank: "",
  read: (node) => quarterTyped(node.value) || "",
  check: quarterRefusal,
});
// A box ticked or not.
export const checkField = (key, id = null) => ({
  key, id, show: (value) => value === true, read: (node) => node.checked,
});
// A whole number, empty for 0 (`min`..`max` when typed).
export const optionalWholeField = (key, id, { min, max, refused, blank = 0 }) => ({
  key, id, blank: "",
  read: (node) => (node.value.trim() === "" ? blank : Number(node.value.trim())),
  check: (typed) => (typed.trim() === "" ? "" : wholeRefusal(typed, { min, max, refused })),
});

// Absent, empty and zero values all leave the field empty.
const formValue = (value) =>
  value === undefined || value === null || value === "" || value === 0 ? "" : String(value);

export const fillForm = (fields, record) => {
  for (const field of fields) {
    if (field.fills === false) continue;
    const value = record[field.key];
    const node = nodeOf(field);
    if (node.type === "checkbox") node.checked = field.show ? field.show(value) : value === true;
    else node.value = (field.show ? field.show(value) : formValue(value)) || field.blank;
    if (node.tagName === "SELECT") titleSelected(node);
    clearFieldError(node.id);
  }
};

export const readForm = (fields) => {
  const payload = {};
  for (const field of fields) payload[field.key] = field.read(nodeOf(field));
  return payload;
};

// ---- the page's own messages next to a field ----

const errorNodeOf = (id) => $(`${id}-error`);

export const clearFieldError = (id) => {
  const node = $(id);
  if (node) node.removeAttribute("aria-invalid");
  const error = errorNodeOf(id);
  if (error) error.remove();
};

// Shows `sentence` under the field `id` (inside its label).
export const showFieldError = (id, sentence) => {
  const node = $(id);
  let error = errorNodeOf(id);
  if (!error) {
    error = el("span", "field-error");
    error.id = `${id}-error`;
    error.setAttribute("role", "alert");
    node.insertAdjacentElement("afterend", error);
  }
  error.textContent = sentence;
  node.setAttribute("aria-invalid", "true");
};

// The fields' checks: every refused field shows its sentence, the first one
// takes the focus. True when every field passed.
export const checkForm = (fields) => {
  let first = null;
  for (const field of fields) {
    const node = field.check ? nodeOf(field) : null;
    if (!node) continue;
    const sentence = field.check(node.value);
    if (sentence) {
      showFieldError(node.id, sentence);
      if (!first) first = node;
    } else {
      clearFieldError(node.id);
    }
  }
  if (first) first.focus();
  return first === null;
};

// A field's message goes as soon as it is typed in again.
export const clearErrorsOnInput = (formId) => {
  const form = $(formId);
  const clear = (event) => {
    if (event.target instanceof Element && event.target.id) clearFieldError(event.target.id);
  };
  form.addEventListener("input", clear);
  form.addEventListener("change", clear);
};
