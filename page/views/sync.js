// The link with the site: address and token, ping, push and pull. While a
// request waits for the site the status line says so and its button stays
// disabled; what it ended with stays on the status line until the next
// action, and the sync line is taken afresh after it, success or failure.
import { ask } from "../dialog.js";
import { perform, reload, section } from "../store.js";
import { $, onSubmit, readForm, setText, showFailure, text, textField } from "../ui.js";

// Filled in at build time from the VERANDEL_SITE_URL setting.
const DEFAULT_SITE_URL = "@VERANDEL_SITE_URL@";
const PULL_QUESTION = "Écraser le portefeuille local avec la sauvegarde du site ?";
// The backend's sentence for a request without token: once a token is
// stored, an error of that kind left from before says nothing true.
const NO_TOKEN_ERROR = "Token desktop manquant. Collez-le dans Sync.";

const SYNC_FIELDS = [textField("baseUrl", "sync-url"), textField("token", "sync-token")];

export const render = () => {
  const sync = section("sync");
  $("sync-url").value = text(sync.base_url) || DEFAULT_SITE_URL;
  const tokenPresent = sync.token_present === true;
  let line = tokenPresent ? "Token présent. " : "Pas de token. ";
  if (text(sync.last_ping)) line += `Ping ${text(sync.last_ping)}. `;
  if (text(sync.last_sync)) line += `Sync ${text(sync.last_sync)}. `;
  const error = text(sync.last_error);
  if (!(tokenPresent && error === NO_TOKEN_ERROR)) line += error;
  setText($("sync-meta"), line);
};

const contractOf = (answer) => {
  const contract = answer && typeof answer === "object" ? answer.contract : undefined;
  return text(contract) || "pong";
};

// The sync line follows what the site said, whatever the status line shows.
const reloadQuietly = () => reload().catch(() => {});
const failedThenReload = (err) => {
  showFailure(err);
  return reloadQuietly();
};

const saveSync = () =>
  perform("save_sync", readForm(SYNC_FIELDS), {
    once: "form-sync",
    status: "Sync enregistrée.",
  });

const pingSite = () =>
  perform("ping_site", {}, {
    view: null,
    once: "ping_site",
    busy: ["btn-ping"],
    status: (answer) => `Site OK · ${contractOf(answer)}`,
    then: reloadQuietly,
    failure: failedThenReload,
  });

const pushSnapshot = () =>
  perform("push_snapshot", {}, {
    view: null,
    once: "push_snapshot",
    busy: ["btn-push"],
    status: "Portefeuille poussé vers le site.",
    then: reloadQuietly,
    failure: failedThenReload,
  });

const pullSnapshot = async () => {
  const confirmed = await ask({
    title: "Tirer la sauvegarde du site",
    question: PULL_QUESTION,
    confirm: "Écraser le local",
    cancel: "Annuler",
    danger: true,
  });
  if (!confirmed) return;
  perform("pull_snapshot", {}, {
    once: "pull_snapshot",
    busy: ["btn-pull"],
    status: "Sauvegarde site tirée.",
    failure: failedThenReload,
  });
};

// Offline is normal: a failed start-up ping shows nothing on the status
// line; the sync line is taken afresh after it either way.
export const silentPing = () =>
  perform("ping_site", {}, {
    view: null,
    quiet: true,
    once: "ping_site",
    busy: ["btn-ping"],
    then: reloadQuietly,
    failure: reloadQuietly,
  });

export const wire = () => {
  onSubmit("form-sync", saveSync);
  $("btn-ping").addEventListener("click", pingSite);
  $("btn-push").addEventListener("click", pushSnapshot);
  $("btn-pull").addEventListener("click", pullSnapshot);
};
