// The files the application writes for the landlord (the PDF receipt, the
// year's spreadsheets) and, once one is written, opening it from the status
// line with the desktop's own applications.
import { byId, perform } from "./store.js";
import { $, show, showFailure, text } from "./ui.js";

const NO_BAILLEUR = "Renseignez d'abord le bailleur (nom et adresse)";

// The file offered, the tenant it was written for, and the status line that
// announced it: the offer goes as soon as the line says something else.
let offered = { path: "", tenant: "", status: "" };

const withdraw = () => {
  offered = { path: "", tenant: "", status: "" };
  $("status-files").hidden = true;
  $("status-bailleur").hidden = true;
};

// A document refused for want of the landlord's identity: one click leads
// to its place in the settings.
const documentFailure = (err) => {
  showFailure(err);
  if (text(err).startsWith(NO_BAILLEUR)) {
    offered = { path: "", status: $("status").textContent };
    $("status-bailleur").hidden = false;
  }
};

const goToBailleur = () => {
  show("sync");
  $("bailleur").scrollIntoView({ block: "start" });
  $("bailleur-nom").focus();
};

// "Ouvrir" and "Afficher dans le dossier" for `path`, beside the status
// line; "Envoyer par e-mail" too when it was written for a tenant with an
// e-mail address.
export const offerFile = (path, tenant = "") => {
  offered = { path: text(path), tenant: text(tenant), status: $("status").textContent };
  $("status-files").hidden = offered.path === "";
  const loc = byId("locataires").get(offered.tenant);
  $("btn-mail-file").hidden = !(loc && text(loc.email).trim() !== "");
};

export const exportQuittancePdf = (paiementId) =>
  perform("export_quittance_pdf", { paiementId }, {
    view: null,
    status: (path) => `Quittance PDF écrite : ${text(path)}`,
    then: (path) => {
      const paiement = byId("paiements").get(paiementId);
      offerFile(path, paiement ? paiement.locataire_id : "");
    },
    failure: documentFailure,
  });

// The window checks the path again: only files of its exports folder open.
const handOver = (command) => perform(command, { path: offered.path }, { view: null });

export const wire = () => {
  new MutationObserver(() => {
    if ($("status").textContent !== offered.status) withdraw();
  }).observe($("status"), { childList: true, characterData: true, subtree: true });
  $("btn-open-file").addEventListener("click", () => handOver("ouvrir_export"));
  $("btn-show-file").addEventListener("click", () => handOver("afficher_export"));
  // The user's own mail program opens; the application never sends mail.
  $("btn-mail-file").addEventListener("click", () =>
    perform("preparer_email", { path: offered.path, id: offered.tenant }, {
      view: null,
      status: (sentence) => text(sentence),
    }),
  );
  $("btn-go-bailleur").addEventListener("click", goToBailleur);
};
