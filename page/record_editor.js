// One editor for a form that adds and corrects records of one kind: it
// fills the form from a record, reads and checks it, adds a new record or
// updates the one being corrected ("Modifier"), deletes one after asking,
// and cancels a correction. The form's fields are bound by their names.
import { ask } from "./dialog.js";
import { byId, perform } from "./store.js";
import {
  $, bindFields, checkForm, clearErrorsOnInput, clearFieldError, fillForm, nodeOf, onSubmit,
  readForm, setStatus, showAmountsInFrench,
} from "./ui.js";

const SAVE_CHANGE = "Enregistrer la modification";

//   formId        the form; its submit button is `${formId}-save`, its
//                 cancel button `${formId}-cancel`
//   list          the view's list of these records ("paiements")
//   fields        the field table (ui.js), without ids
//   commands      { add, update, remove } command names
//   texts         { submit, added, updated, removed, deleteTitle }
//   describe(r)   the record in a sentence ("04/2026 · Gare · Ana · 830,00 €")
//   prepare(payload, edited)   a promise of true when the save may go
//                 (the view's own questions); false keeps the form
//   add(payload)  a view's own way to add (the payment shown at once)
export const recordEditor = ({ formId, list, fields, commands, texts, describe, prepare, add }) => {
  const form = $(formId);
  bindFields(form, fields);
  let edited = null;

  const showEditing = () => {
    $(`${formId}-save`).textContent = edited ? SAVE_CHANGE : texts.submit;
    $(`${formId}-cancel`).hidden = !edited;
  };

  const editor = {
    form,
    fields,
    edited: () => edited,
    field: (key) => form.elements.namedItem(key),
    fill: (record) => fillForm(fields, record),
    read: () => readForm(fields),
    check: () => checkForm(fields),
    cancel: () => {
      edited = null;
      showEditing();
    },
    add: (payload) =>
      perform(commands.add, { payload }, { once: formId, status: texts.added }),
    update: (payload) =>
      perform(commands.update, { payload }, {
        once: `${commands.update} ${payload.id}`,
        status: texts.updated,
        then: () => {
          if (edited && edited.id === payload.id) editor.cancel();
        },
      }),
    remove: async (id) => {
      const record = byId(list).get(id);
      if (!record) return;
      const yes = await ask({
        title: texts.deleteTitle,
        question: `${texts.deleteTitle} ${describe(record)} ?`,
        confirm: "Supprimer",
        cancel: "Annuler",
        danger: true,
      });
      if (!yes) return;
      perform(commands.remove, { id }, {
        once: `${commands.remove} ${id}`,
        status: texts.removed,
      });
    },
    // The record in the form, to correct; the form comes into sight.
    edit: (id) => {
      const record = byId(list).get(id);
      if (!record) return null;
      edited = record;
      showEditing();
      editor.fill(record);
      for (const field of fields) {
        const node = nodeOf(field);
        if (node) clearFieldError(node.id);
      }
      setStatus(`${describe(record)} : corrigez puis enregistrez.`);
      form.scrollIntoView({ block: "nearest" });
      return record;
    },
    save: async () => {
      if (!editor.check()) return;
      const payload = editor.read();
      const was = edited;
      if (was) payload.id = was.id;
      if (prepare && !(await prepare(payload, was))) return;
      if (was) editor.update(payload);
      else if (add) add(payload);
      else editor.add(payload);
    },
    // Forgets a corrected record deleted since: the form adds again.
    follow: () => {
      if (edited && !byId(list).has(edited.id)) editor.cancel();
    },
  };
  clearErrorsOnInput(formId);
  showAmountsInFrench(fields);
  onSubmit(formId, editor.save);
  $(`${formId}-cancel`).addEventListener("click", editor.cancel);
  return editor;
};
