// The link with the site: address and token, ping, push and pull; and the
// portfolio's local backups: the snapshots kept before each replacement,
// a backup file to export or import. While a request waits for the site the
// status line says so and its button stays disabled; what it ended with
// stays on the status line until the next action, and the sync line is
// taken afresh after it, success or failure.
import { ask } from "../dialog.js";
import { snapshotReason } from "../labels.js";
import { list, perform, redrawIfChanged, reload, section, view } from "../store.js";
import {
  $, el, num, onClickWithin, onSubmit, readForm, setText, showFailure, text, textField,
} from "../ui.js";

// Filled in at build time from the VERANDEL_SITE_URL setting.
const DEFAULT_SITE_URL = "@VERANDEL_SITE_URL@";
const PULL_QUESTION = "Écraser le portefeuille local avec la sauvegarde du site ?";
// Asked of the window itself: it opens the desktop's file chooser.
const CHOOSE_BACKUP = "choisir_sauvegarde";

// The backend's sentence for a request without token: once a token is
// stored, an error of that kind left from before says nothing true.
const NO_TOKEN_ERROR = "Token desktop manquant. Collez-le dans Sync.";

const SYNC_FIELDS = [textField("baseUrl", "sync-url"), textField("token", "sync-token")];

// The lists a backup holds, as the preview and the snapshots count them.
const LISTS = [
  ["biens", "Biens"],
  ["locataires", "Locataires"],
  ["paiements", "Paiements"],
  ["charges", "Charges"],
];

const countsLine = (snapshot) =>
  `${num(snapshot.biens)} bien(s) · ${num(snapshot.locataires)} locataire(s) · ` +
  `${num(snapshot.paiements)} paiement(s) · ${num(snapshot.charges)} charge(s)`;

// "2026-03-15 13:05:09" (UTC, from the snapshot's name) in local time:
// "15/03/2026 à 14:05".
const localTime = (utc) => {
  const parts = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$/.exec(text(utc));
  if (!parts) return text(utc);
  const [, y, mo, d, h, mi, s] = parts.map(Number);
  const when = new Date(Date.UTC(y, mo - 1, d, h, mi, s));
  const two = (n) => String(n).padStart(2, "0");
  return `${two(when.getDate())}/${two(when.getMonth() + 1)}/${when.getFullYear()} à ` +
    `${two(when.getHours())}:${two(when.getMinutes())}`;
};

const snapshotRow = (snapshot) => {
  const row = el("div", "pay-row");
  const button = el("button", "ghost", "Restaurer");
  button.type = "button";
  button.dataset.snapshot = text(snapshot.nom);
  const when = [localTime(snapshot.date), snapshotReason(snapshot.nom)].filter(Boolean).join(" · ");
  row.append(el("span", "", `${when} · ${countsLine(snapshot)}`), button);
  return row;
};

const renderSnapshots = () => {
  const snapshots = list("snapshots");
  $("snapshot-list").replaceChildren(...snapshots.map((s) => snapshotRow(s || {})));
  $("snapshot-none").hidden = snapshots.length > 0;
};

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
  redrawIfChanged("snapshot-list", [view().snapshots], renderSnapshots);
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

// "Biens : 3 → 5", list by list; nothing when the preview did not come.
const previewLines = (preview) =>
  preview && typeof preview === "object"
    ? LISTS.map(([key, label]) => {
        const counts = Array.isArray(preview[key]) ? preview[key] : [];
        return `${label} : ${num(counts[0])} → ${num(counts[1])}`;
      })
    : [];

// The confirmation shows what the site's backup would leave; when the
// preview fails, the plain question is asked, and the pull says why itself.
const pullSnapshot = async () => {
  const preview = await perform("apercu_sauvegarde", {}, {
    once: "apercu_sauvegarde",
    busy: ["btn-pull"],
    quiet: true,  // the question itself follows at once
    view: null,
    then: (answer) => answer,
    failure: () => null,
  });
  const confirmed = await ask({
    title: "Tirer la sauvegarde du site",
    question: PULL_QUESTION,
    details: previewLines(preview),
    confirm: "Écraser le local",
    cancel: "Annuler",
    danger: true,
  });
  if (!confirmed) return;
  pull({});
};

// The pull's answer came after the portfolio changed: the user decides.
const PULL_CHANGED =
  "Le portefeuille a changé pendant la lecture de la sauvegarde. Écraser quand même ?";

const pull = (args) =>
  perform("pull_snapshot", args, {
    once: "pull_snapshot",
    busy: ["btn-pull"],
    status: "Sauvegarde site tirée.",
    failure: async (err) => {
      if (String(err) !== PULL_CHANGED || args.forcer) return failedThenReload(err);
      const again = await ask({
        title: "Tirer la sauvegarde du site",
        question: PULL_CHANGED,
        confirm: "Écraser le local",
        cancel: "Annuler",
        danger: true,
      });
      return again ? pull({ forcer: true }) : reloadQuietly();
    },
  });

const restoreSnapshot = async (nom) => {
  const snapshot = list("snapshots").find((s) => s && s.nom === nom) || {};
  const confirmed = await ask({
    title: "Restaurer une sauvegarde locale",
    question: `Remplacer le portefeuille local par la sauvegarde du ${localTime(snapshot.date)} ?`,
    details: [countsLine(snapshot), "Le portefeuille actuel est d’abord gardé en sauvegarde locale."],
    confirm: "Restaurer",
    cancel: "Annuler",
    danger: true,
  });
  if (confirmed) {
    await perform("restore_snapshot", { nom }, { status: "Sauvegarde locale restaurée." });
  }
};

const exportBackup = () =>
  perform("export_sauvegarde", {}, {
    view: null,
    status: (path) => `Sauvegarde exportée : ${text(path)}`,
  });

// The window asks the user for the file; the page then imports it.
const importBackup = async () => {
  const path = await perform(CHOOSE_BACKUP, {}, {
    view: null,
    then: (chosen) => chosen,
    failure: (err) => {
      showFailure(err);
      return null;
    },
  });
  if (typeof path !== "string" || path === "") return;
  const confirmed = await ask({
    title: "Importer une sauvegarde",
    question: `Remplacer le portefeuille local par « ${path} » ?`,
    details: ["Le portefeuille actuel est d’abord gardé en sauvegarde locale."],
    confirm: "Importer",
    cancel: "Annuler",
    danger: true,
  });
  if (confirmed) await perform("import_sauvegarde", { path }, { status: "Sauvegarde importée." });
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
  $("btn-export").addEventListener("click", exportBackup);
  $("btn-import").addEventListener("click", importBackup);
  onClickWithin($("snapshot-list"), "button[data-snapshot]", (button) =>
    restoreSnapshot(button.dataset.snapshot),
  );
};
