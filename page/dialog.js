// The page's own questions: a modal <dialog> in French, with buttons that
// say what they do and the safe one focused. Never the engine's confirm().
import { $, el } from "./ui.js";

// Asks `question` (with optional `details`, lines shown under it). Resolves
// true when the user chose `confirm`, false on `cancel`, Escape or closing.
//   ask({ title, question, details: [...], confirm: "Supprimer", cancel: "Annuler",
//         danger: true })
export const ask = ({ title = "", question, details = [], confirm, cancel = "Annuler", danger = false }) =>
  new Promise((resolve) => {
    const dialog = $("ask-dialog");
    const titleNode = $("ask-title");
    titleNode.textContent = title;
    titleNode.hidden = !title;
    $("ask-question").textContent = question;
    const list = $("ask-details");
    list.replaceChildren(...details.map((line) => el("li", "", line)));
    list.hidden = details.length === 0;
    const yes = $("ask-confirm");
    const no = $("ask-cancel");
    yes.textContent = confirm;
    yes.classList.toggle("danger", danger);
    no.textContent = cancel;
    let answer = false;
    const done = () => {
      dialog.removeEventListener("close", done);
      yes.onclick = null;
      no.onclick = null;
      resolve(answer);
    };
    yes.onclick = () => {
      answer = true;
      dialog.close();
    };
    no.onclick = () => dialog.close();
    dialog.addEventListener("close", done);
    dialog.showModal();
    no.focus();  // the safe choice
  });

// Asks for one value (a date, a number). Resolves the text typed, or null
// when cancelled. `check(value)` returns a French sentence to refuse it.
export const prompt = ({ title = "", question, label, type = "text", value = "", confirm,
                         cancel = "Annuler", check = () => "" }) =>
  new Promise((resolve) => {
    const dialog = $("prompt-dialog");
    const titleNode = $("prompt-title");
    titleNode.textContent = title;
    titleNode.hidden = !title;
    $("prompt-question").textContent = question;
    $("prompt-label").textContent = label;
    const input = $("prompt-input");
    input.type = type;
    input.value = value;
    const error = $("prompt-error");
    error.textContent = "";
    const yes = $("prompt-confirm");
    const no = $("prompt-cancel");
    yes.textContent = confirm;
    no.textContent = cancel;
    let answer = null;
    const done = () => {
      dialog.removeEventListener("close", done);
      yes.onclick = null;
      no.onclick = null;
      resolve(answer);
    };
    yes.onclick = (event) => {
      event.preventDefault();
      const refused = check(input.value);
      if (refused) {
        error.textContent = refused;
        input.focus();
        return;
      }
      answer = input.value;
      dialog.close();
    };
    no.onclick = () => dialog.close();
    dialog.addEventListener("close", done);
    dialog.showModal();
    input.focus();
  });

// Asks `question` with one button per choice ({label, value}); the first
// choice is the default (focused). Resolves the value chosen, null on
// Escape or closing.
// With `month` ({ label, months: [{ value, label }], value }) the question
// also offers a choice of month: a choice's `label` may then be a function
// of the month chosen, said again as it changes, and the answer is
// { value, month } (null on Escape or closing).
export const choose = ({ title = "", question, details = [], choices, month = null }) =>
  new Promise((resolve) => {
    const dialog = $("ask-dialog");
    const titleNode = $("ask-title");
    titleNode.textContent = title;
    titleNode.hidden = !title;
    $("ask-question").textContent = question;
    const list = $("ask-details");
    list.replaceChildren(...details.map((line) => el("li", "", line)));
    list.hidden = details.length === 0;
    const yes = $("ask-confirm");
    const no = $("ask-cancel");
    yes.hidden = true;
    no.hidden = true;
    const field = $("ask-month-field");
    const months = $("ask-month");
    field.hidden = !month;
    if (month) {
      $("ask-month-label").textContent = month.label;
      months.replaceChildren(...month.months.map((m) => {
        const node = el("option", "", m.label);
        node.value = m.value;
        return node;
      }));
      months.value = month.value;
    }
    const labelOf = (choice) =>
      (typeof choice.label === "function" ? choice.label(months.value) : choice.label);
    const buttons = choices.map((choice, i) => {
      const button = el("button", i === 0 ? "primary" : "ghost", labelOf(choice));
      button.type = "button";
      button.dataset.choice = String(i);
      return button;
    });
    const relabel = () => buttons.forEach((button, i) => { button.textContent = labelOf(choices[i]); });
    if (month) months.addEventListener("change", relabel);
    yes.parentNode.append(...buttons.slice().reverse());
    let answer = null;
    const done = () => {
      dialog.removeEventListener("close", done);
      months.removeEventListener("change", relabel);
      for (const button of buttons) button.remove();
      field.hidden = true;
      yes.hidden = false;
      no.hidden = false;
      resolve(answer);
    };
    buttons.forEach((button, i) => {
      button.onclick = () => {
        answer = month ? { value: choices[i].value, month: months.value } : choices[i].value;
        dialog.close();
      };
    });
    dialog.addEventListener("close", done);
    dialog.showModal();
    buttons[0].focus();
  });
