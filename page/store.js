// The page's state: the last workspace view from the backend, the renders
// drawn from it, and the one way a command is called.
import { errorText, setStatus, showFailure, text } from "./ui.js";

const NO_BRIDGE_TEXT =
  "Ouvrez cette interface dans l'application Verandel Desktop, pas dans un navigateur.";

let workspace = {
  biens: [],
  locataires: [],
  paiements: [],
  charges: [],
  chat: [],
  portfolio: {},
  sync: {},
};

// ---- small readers: every member of the view may be absent ----

export const view = () => (workspace && typeof workspace === "object" ? workspace : {});
export const section = (name) => {
  const value = view()[name];
  return value && typeof value === "object" ? value : {};
};
export const list = (name) => {
  const value = view()[name];
  return Array.isArray(value) ? value : [];
};

export const bienName = (id) => {
  const bien = list("biens").find((b) => b && b.id === id);
  return bien ? text(bien.nom) : "bien";
};
export const locName = (id) => {
  const loc = list("locataires").find((l) => l && l.id === id);
  return loc ? text(loc.nom) : "";
};

// ---- rendering ----

const renders = [];
// The page is drawn by these, in this order, from every view it takes.
export const drawWith = (...draws) => renders.push(...draws);

export const useView = (next) => {
  workspace = next;
  for (const draw of renders) draw();
};

// The window sends a view as its changes from the last one, so a list that
// did not change is the very same array as before. A region drawn from the
// same arrays would come out identical: it is left as it is drawn.
const drawnFrom = new Map();
export const redrawIfChanged = (region, sources, draw) => {
  const last = drawnFrom.get(region);
  if (last && last.length === sources.length && last.every((s, i) => s === sources[i])) return;
  draw();
  drawnFrom.set(region, sources);
};

// ---- commands ----

// Taken once: the shell places the bridge before the page's scripts run.
const bridge = window.verandel;
const invokeFn =
  bridge && typeof bridge.invoke === "function" ? bridge.invoke.bind(bridge) : null;

export const hasBridge = () => invokeFn !== null;

// Rejects with the failure as plain text, whatever form the shell gave it.
const invoke = (name, args = {}) => {
  if (!invokeFn) return Promise.reject(NO_BRIDGE_TEXT);
  return new Promise((resolve) => resolve(invokeFn(name, args))).catch((err) => {
    throw errorText(err);
  });
};

const sameAnswer = (answer) => answer;
const rethrow = (err) => {
  throw err;
};

// Calls the command `name`, then, in order:
//   view(answer)    the view the page takes and draws (the answer itself
//                   unless told; `view: null` for answers that are not views)
//   status          the status line: a text, or made from the answer once
//                   the view is taken
//   then(answer)    what follows; its failure counts as the command's
// A failure goes to `failure`: by default its text on the status line.
export const perform = (
  name,
  args = {},
  { view: take = sameAnswer, status, then, failure = showFailure } = {},
) =>
  invoke(name, args)
    .then((answer) => {
      if (take) useView(take(answer));
      if (status !== undefined) setStatus(typeof status === "function" ? status(answer) : status);
      return then ? then(answer) : undefined;
    })
    .catch(failure);

// Resolves true once a view is loaded, false when there is no bridge to ask;
// a failure is left to the caller.
export const refresh = () => {
  if (!invokeFn) {
    setStatus(NO_BRIDGE_TEXT);
    return Promise.resolve(false);
  }
  return perform("load_workspace", {}, {
    status: () => `Prêt · données dans ${text(view().data_dir) || "local"}`,
    then: () => true,
    failure: rethrow,
  });
};
