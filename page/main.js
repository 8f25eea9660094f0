// The page's entry: draws the workspace view from the backend in each view
// of the window and wires the user's actions, each one command call.
import { drawWith, refresh, section } from "./store.js";
import { $, formatEuros, num, onClickWithin, setText, show } from "./ui.js";
import * as documents from "./documents.js";
import * as annee from "./views/annee.js";
import * as bailleur from "./views/bailleur.js";
import * as bien from "./views/bien.js";
import * as echeances from "./views/echeances.js";
import * as courriers from "./views/courriers.js";
import * as irl from "./views/irl.js";
import * as charges from "./views/charges.js";
import * as paiements from "./views/paiements.js";
import * as releve from "./views/releve.js";
import * as sync from "./views/sync.js";
import * as today from "./views/today.js";
import * as velisse from "./views/velisse.js";

const renderRail = () => {
  const portfolio = section("portfolio");
  setText($("cf-total"), `${formatEuros(portfolio.cashflow_mensuel)} € / mois`);
  setText(
    $("cf-note"),
    `${num(portfolio.nb_biens)} bien(s) · ${num(portfolio.vacants)} vacant(s) · local`,
  );
};

const views = [echeances, today, irl, bien, paiements, releve, charges, annee, courriers, sync, bailleur, velisse];

drawWith(renderRail, ...views.map((v) => v.render), velisse.renderLast);
onClickWithin(document.querySelector("nav"), "button[data-view]", (button) =>
  show(button.dataset.view),
);
// The window opens a view of its own accord (the daily notification clicked):
// a view of the page, else nothing.
window.addEventListener("verandel-show-view", (event) => {
  const key = String(event.detail);
  if (document.getElementById(`view-${key}`)) show(key);
});
for (const v of views) v.wire();
documents.wire();

// A failed first load leaves "Chargement…" in place and skips the ping. The
// ping waits for the site on the window's command thread: the window keeps
// drawing and answering meanwhile.
refresh()
  .then((loaded) => {
    if (loaded && section("sync").token_present === true) return sync.silentPing();
    return undefined;
  })
  .catch(() => {});
