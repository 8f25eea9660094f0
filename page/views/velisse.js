// The conversation with Velisse: the chips ask their prompt at once.
import { nextActionLabel } from "../labels.js";
import { isRunning, list, perform, redrawIfChanged, view } from "../store.js";
import { $, el, isShown, onClickWithin, onSubmit, text, whenShown } from "../ui.js";

const renderChat = () => {
  $("chat").replaceChildren(
    ...list("chat").map((turn) => {
      const role = text(turn && turn.role);
      return el("div", role ? `bubble ${role}` : "bubble", text(turn && turn.text));
    }),
  );
};

// A hidden conversation has no height to scroll: it is scrolled when shown,
// and reading the height of a visible one is left to the end of a render,
// as it lays the page out.
const scrollChatToBottom = () => {
  if (!isShown("velisse")) return;
  const region = $("chat");
  region.scrollTop = region.scrollHeight;
};

export const render = () => {
  redrawIfChanged("chat", [view().chat], renderChat);
};

// Drawn last: it reads the layout the other renders changed.
export const renderLast = scrollChatToBottom;

// The answer carries the workspace when the exchange was kept.
const workspaceOf = (answer) =>
  answer && answer.workspace && typeof answer.workspace === "object" ? answer.workspace : view();

const CHAT_BUTTONS = ["form-chat-send", "chip-brief", "chip-loyers", "chip-encaisse"];

// One question at a time: while Velisse reads, the form and the chips wait.
const askVelisse = () => {
  if (isRunning("chat")) return;
  const field = $("chat-text");
  const message = field.value.trim();
  if (!message) return;
  field.value = "";
  // Without the site, Velisse answers the question from the local figures.
  perform("ask_velisse", { message, local: true }, {
    view: workspaceOf,
    once: "chat",
    busy: CHAT_BUTTONS,
    status: () => `Velisse a répondu · ${nextActionLabel(view().next_action) || "ok"}`,
  });
};

const askChip = (prompt) => {
  if (isRunning("chat")) return;
  $("chat-text").value = prompt;
  $("form-chat").requestSubmit();
};

export const wire = () => {
  whenShown("velisse", scrollChatToBottom);
  onSubmit("form-chat", askVelisse);
  onClickWithin(document.querySelector(".chips"), "[data-chip]", (chip) =>
    askChip(chip.dataset.chip),
  );
};
