// The link with the site: address and token, ping, push and pull.
import { perform, refresh, section } from "../store.js";
import { $, onSubmit, readForm, setText, text, textField } from "../ui.js";

// Filled in at build time from the VERANDEL_SITE_URL setting.
const DEFAULT_SITE_URL = "@VERANDEL_SITE_URL@";
const PULL_QUESTION = "Écraser le portefeuille local avec la sauvegarde du site ?";

const SYNC_FIELDS = [textField("baseUrl", "sync-url"), textField("token", "sync-token")];

export const render = () => {
  const sync = section("sync");
  $("sync-url").value = text(sync.base_url) || DEFAULT_SITE_URL;
  let line = sync.token_present === true ? "Token présent. " : "Pas de token. ";
  if (text(sync.last_ping)) line += `Ping ${text(sync.last_ping)}. `;
  if (text(sync.last_sync)) line += `Sync ${text(sync.last_sync)}. `;
  line += text(sync.last_error);
  setText($("sync-meta"), line);
};

const contractOf = (answer) => {
  const contract = answer && typeof answer === "object" ? answer.contract : undefined;
  return text(contract) || "pong";
};

const saveSync = () =>
  perform("save_sync", readForm(SYNC_FIELDS), { status: "Sync enregistrée." });

const pingSite = () =>
  perform("ping_site", {}, {
    view: null,
    status: (answer) => `Site OK · ${contractOf(answer)}`,
    then: refresh,
  });

const pushSnapshot = () =>
  perform("push_snapshot", {}, {
    view: null,
    status: "Portefeuille poussé vers le site.",
    then: refresh,
  });

const pullSnapshot = () => {
  if (!window.confirm(PULL_QUESTION)) return;
  perform("pull_snapshot", {}, { status: "Sauvegarde site tirée." });
};

// Offline is normal: a failed start-up ping only shows up later in the sync line.
export const silentPing = () =>
  perform("ping_site", {}, { view: null, then: refresh, failure: () => {} });

export const wire = () => {
  onSubmit("form-sync", saveSync);
  $("btn-ping").addEventListener("click", pingSite);
  $("btn-push").addEventListener("click", pushSnapshot);
  $("btn-pull").addEventListener("click", pullSnapshot);
};
