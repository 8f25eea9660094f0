// The page's state: the last workspace view from the backend, the renders
// drawn from it, and the one way a command is called.
import { COMMAND_PENDING } from "./commands.js";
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

// Records by id, made once per list the page holds (the first of an id wins).
const byIdCache = new Map();
export const byId = (name) => {
  const records = list(name);
  const cached = byIdCache.get(name);
  if (cached && cached.records === records) return cached.index;
  const index = new Map();
  for (const record of records) {
    if (record && !index.has(record.id)) index.set(record.id, record);
  }
  byIdCache.set(name, { records, index });
  return index;
};

export const bienName = (id) => {
  const bien = byId("biens").get(id);
  return bien ? text(bien.nom) : "bien";
};
export const locName = (id) => {
  const loc = byId("locataires").get(id);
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

// The commands that are on their way, by action: a second click on an
// action that runs shares its answer instead of sending a second request.
const running = new Map();

const setBusy = (ids, busy) => {
  for (const id of ids) {
    const node = document.getElementById(id);
    if (node) node.disabled = busy;
  }
};

// Calls the command `name`, then, in order:
//   view(answer)    the view the page takes and draws (the answer itself
//                   unless told; `view: null` for answers that are not views)
//   status          the status line: a text, or made from the answer once
//                   the view is taken
//   then(answer)    what follows; its failure counts as the command's
// A failure goes to `failure`: by default its text on the status line.
// While it runs:
//   pending         the status line says so (for the commands that wait for
//                   the site, their sentence of COMMAND_PENDING unless `quiet`)
//   busy            ids of the buttons disabled until the answer
//   once            the action's key (the command and its arguments unless
//                   told): while it runs, the same action sends nothing and
//                   takes the answer of the one running
export const perform = (
  name,
  args = {},
  {
    view: take = sameAnswer,
    status,
    then,
    failure = showFailure,
    quiet = false,
    pending = quiet ? undefined : COMMAND_PENDING[name],
    busy = [],
    once = `${name} ${JSON.stringify(args)}`,
  } = {},
) => {
  let answer = running.get(once);
  if (!answer) {
    answer = invoke(name, args);
    running.set(once, answer);
    setBusy(busy, true);
    const settled = () => {
      running.delete(once);
      setBusy(busy, false);
    };
    answer.then(settled, settled);
  }
  if (pending !== undefined) setStatus(pending);
  return answer
    .then((value) => {
      if (take) useView(take(value));
      if (status !== undefined) setStatus(typeof status === "function" ? status(value) : status);
      return then ? then(value) : undefined;
    })
    .catch(failure);
};

// True while the action `once` waits for its answer.
export const isRunning = (once) => running.has(once);

// Takes the workspace again without touching the status line: what the last
// action said stays until the next one. A failure is left to the caller.
export const reload = () =>
  invokeFn
    ? perform("load_workspace", {}, { then: () => true, failure: rethrow, once: "reload" })
    : Promise.resolve(false);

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
