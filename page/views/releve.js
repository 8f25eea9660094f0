// The bank statement does the typing: "Importer un relevé…" asks the
// desktop for the file, the backend reads it and proposes the tenant month
// each line pays; the landlord reviews the proposals (ticks a line, or picks
// another month owed, or none) and saves the ticked lines as payments in
// one go. Every amount, reason and count comes from the backend.
import { frenchDate } from "../checks.js";
import { perform } from "../store.js";
import { $, el, num, option, pad2, setStatus, setText, showFailure, text } from "../ui.js";

// Asked of the window itself: it opens the desktop's file chooser.
const CHOOSE_STATEMENT = "choisir_releve";
const NONE = "";
const PROPOSED = "p";
const MANUAL_REASON = "choix manuel";

// The statement under review: the backend's answer, and per line the choice
// made (NONE, PROPOSED, or "m<i>" for the i-th month owed) and whether it is
// ticked.
let review = null;

const proposals = (line) => {
  const p = line && line.proposition;
  if (p === null || p === undefined) return [];
  return Array.isArray(p) ? p : [p];
};
const isLoan = (line) => proposals(line).some((p) => p && p.pret === true);
// Only a credit neither imported before nor a loan's instalment pays rents.
const choosable = (line) => !line.deja_importee && !isLoan(line) && num(line.montant) > 0;

const period = (p) => `${pad2(p.mois)}/${text(p.annee)}`;
const owedMonths = () => (Array.isArray(review.answer.mois_dus) ? review.answer.mois_dus : []);

// The payments a line makes with its choice: the proposal's months with
// their amounts, or the whole line for a month picked by hand.
const paymentsOf = (line, choice) => {
  const paid = (p, montant) => ({
    ref: line.ref, date: line.date, locataire_id: p.locataire_id, bien_id: p.bien_id,
    mois: p.mois, annee: p.annee, montant,
  });
  if (choice === PROPOSED) return proposals(line).map((p) => paid(p, p.montant));
  if (choice.startsWith("m")) {
    const owed = owedMonths()[Number(choice.slice(1))];
    return owed ? [paid(owed, line.montant)] : [];
  }
  return [];
};

const chosenPayments = () =>
  review.lines.flatMap((row, i) =>
    row.ticked ? paymentsOf(review.answer.lignes[i], row.choice) : []);

const reasonOf = (line, choice) => {
  if (choice === PROPOSED) return text(proposals(line)[0].raison);
  return choice === NONE ? "" : MANUAL_REASON;
};

// ---- drawing ----

const choiceSelect = (line, i) => {
  const select = el("select");
  select.dataset.line = String(i);
  select.setAttribute("aria-label", `Mois payé par la ligne du ${frenchDate(line.date)}`);
  const found = proposals(line);
  select.append(option(NONE, "Aucun"));
  if (found.length > 0) {
    select.append(option(PROPOSED, `${text(found[0].nom)} · ${found.map(period).join(", ")}`));
  }
  owedMonths().forEach((o, k) =>
    select.append(option(`m${k}`, `${text(o.nom)} · ${period(o)} (reste ${text(o.reste_texte)})`)));
  select.value = review.lines[i].choice;
  return select;
};

const proposalCell = (line, i) => {
  const cell = el("td", "releve-choice");
  if (line.deja_importee) cell.textContent = "Déjà importée";
  else if (isLoan(line)) cell.textContent = `Mensualité de prêt · ${text(proposals(line)[0].nom)}`;
  else if (choosable(line)) cell.append(choiceSelect(line, i));
  else cell.textContent = "—";
  return cell;
};

const tickCell = (line, i) => {
  const cell = el("td", "releve-tick");
  if (!choosable(line)) return cell;
  const box = el("input");
  box.type = "checkbox";
  box.dataset.line = String(i);
  box.checked = review.lines[i].ticked;
  box.disabled = review.lines[i].choice === NONE;
  box.setAttribute("aria-label", `Enregistrer la ligne du ${frenchDate(line.date)}`);
  cell.append(box);
  return cell;
};

const drawRow = (line, i) => {
  const row = el("tr");
  row.dataset.line = String(i);
  if (line.deja_importee) row.classList.add("releve-done");
  const libelle = el("td", "releve-libelle", text(line.libelle));
  libelle.title = text(line.libelle);
  const reason = el("td", "releve-reason",
                    isLoan(line) ? text(proposals(line)[0].raison)
                                 : choosable(line) ? reasonOf(line, review.lines[i].choice) : "");
  row.append(el("td", "num", frenchDate(line.date)), libelle,
             el("td", "num", text(line.montant_texte)), proposalCell(line, i), reason,
             tickCell(line, i));
  return row;
};

const drawSaveButton = () => {
  const n = chosenPayments().length;
  const button = $("releve-save");
  button.textContent = `Enregistrer ${n} paiement${n < 2 ? "" : "s"}`;
  button.disabled = n === 0;
};

const draw = () => {
  const a = review.answer;
  const compte = text(a.compte) === "" ? "" : ` · compte ${text(a.compte)}`;
  const dates = text(a.debut) === "" ? "" : ` · du ${frenchDate(a.debut)} au ${frenchDate(a.fin)}`;
  setText($("releve-meta"), `${text(a.format)}${compte}${dates}`);
  setText($("releve-resume"), text(a.resume));
  $("releve-rows").replaceChildren(...a.lignes.map(drawRow));
  drawSaveButton();
  $("releve").hidden = false;
  $("releve").scrollIntoView({ block: "nearest" });
};

const close = () => {
  review = null;
  $("releve").hidden = true;
  $("releve-rows").replaceChildren();
};

// ---- the user's choices ----

const rowOf = (node) => {
  const i = Number(node.dataset.line);
  return review && Number.isInteger(i) && review.lines[i] ? i : null;
};

const onChange = (event) => {
  const target = event.target;
  const i = rowOf(target);
  if (i === null) return;
  const state = review.lines[i];
  const line = review.answer.lignes[i];
  if (target.tagName === "SELECT") {
    state.choice = target.value;
    // A month picked is meant to be saved; none is never saved.
    state.ticked = state.choice !== NONE;
    const row = target.closest("tr");
    row.querySelector(".releve-reason").textContent = reasonOf(line, state.choice);
    const box = row.querySelector("input[type=checkbox]");
    box.checked = state.ticked;
    box.disabled = state.choice === NONE;
  } else if (target.type === "checkbox") {
    state.ticked = target.checked && state.choice !== NONE;
  }
  drawSaveButton();
};

// Reads the statement at `path` and shows its review.
export const reviewStatement = (path) =>
  perform("lire_releve", { path }, {
    view: null,
    once: "lire_releve",
    busy: ["btn-releve"],
    then: (answer) => {
      const lignes = Array.isArray(answer && answer.lignes) ? answer.lignes : [];
      review = {
        answer: { ...answer, lignes },
        lines: lignes.map((line) => {
          const proposed = choosable(line) && proposals(line).length > 0;
          return { choice: proposed ? PROPOSED : NONE, ticked: proposed && line.coche === true };
        }),
      };
      draw();
      setStatus(`Relevé lu : ${text(answer.resume)}.`);
    },
  });

const importStatement = async () => {
  const path = await perform(CHOOSE_STATEMENT, {}, {
    view: null,
    then: (chosen) => chosen,
    failure: (err) => {
      showFailure(err);
      return null;
    },
  });
  if (typeof path === "string" && path !== "") await reviewStatement(path);
};

const save = () => {
  if (!review) return;
  const lignes = chosenPayments();
  if (lignes.length === 0) return;
  const n = lignes.length;
  perform("rapprocher", { lignes }, {
    once: "rapprocher",
    busy: ["releve-save"],
    status: `${n} paiement${n < 2 ? " enregistré" : "s enregistrés"} depuis le relevé.`,
    then: close,
  });
};

export const render = () => {};

export const wire = () => {
  const button = el("button", "ghost", "Importer un relevé…");
  button.type = "button";
  button.id = "btn-releve";
  button.addEventListener("click", importStatement);
  $("loyer-tools").append(button);
  $("releve-rows").addEventListener("change", onChange);
  $("releve-save").addEventListener("click", save);
  $("releve-close").addEventListener("click", close);
};
