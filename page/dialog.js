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
export const choose = ({ title = "", question, details = [], choices }) =>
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
    const buttons = choices.map((choice, i) => {
      const button = el("button", i === 0 ? "primary" : "ghost", choice.label);
      button.type = "button";
      button.dataset.choice = String(i);
      return button;
    });
    yes.parentNode.append(...buttons.slice().reverse());
    let answer = null;
    const done = () => {
      dialog.removeEventListener("close", done);
      for (const button of buttons) button.remove();
      yes.hidden = false;
      no.hidden = false;
      resolve(answer);
    };
    buttons.forEach((button, i) => {
      button.onclick = () => {
        answer = choices[i].value;
        dialog.close();
      };
    });
    dialog.addEventListener("close", done);
    dialog.showModal();
    buttons[0].focus();
  });
