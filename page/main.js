// Interface controller: keeps the last workspace view from the backend,
// draws the page from it, and turns each user action into one command call.
(() => {
  "use strict";

  // Filled in at build time from the VERANDEL_SITE_URL setting.
  const DEFAULT_SITE_URL = "@VERANDEL_SITE_URL@";
  const NO_BRIDGE_TEXT =
    "Ouvrez cette interface dans l'application Verandel Desktop, pas dans un navigateur.";
  const DELETE_QUESTION =
    "Supprimer ce bien ainsi que ses locataires, loyers et charges ?";
  const PULL_QUESTION = "Écraser le portefeuille local avec la sauvegarde du site ?";
  const PAY_ROWS_SHOWN = 20;
  // The window draws nothing while it waits for the site: the first view is
  // given a few frames to reach the screen before the start-up ping leaves.
  const FIRST_VIEW_SHOWN_MS = 250;

  let workspace = {
    biens: [],
    locataires: [],
    paiements: [],
    charges: [],
    chat: [],
    portfolio: {},
    sync: {},
  };

  // Taken once: the shell places the bridge before this script runs.
  const bridge = window.verandel;
  const invokeFn =
    bridge && typeof bridge.invoke === "function" ? bridge.invoke.bind(bridge) : null;

  const $ = (id) => document.getElementById(id);

  // ---- small readers: every member of the view may be absent ----

  const view = () => (workspace && typeof workspace === "object" ? workspace : {});
  const section = (name) => {
    const value = view()[name];
    return value && typeof value === "object" ? value : {};
  };
  const list = (name) => {
    const value = view()[name];
    return Array.isArray(value) ? value : [];
  };
  const text = (value) => (value === undefined || value === null ? "" : String(value));
  const num = (value) => {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
  };
  const pad2 = (value) => text(value).padStart(2, "0");

  // Half goes up (toward plus infinity); "+ 0" turns -0 into 0 so it never shows as "-0".
  const roundEuros = (value) => Math.round(num(value)) + 0;
  const euroFormat = new Intl.NumberFormat("fr-FR", { maximumFractionDigits: 0 });
  const formatEuros = (value) => euroFormat.format(roundEuros(value));

  const fieldText = (id) => $(id).value;
  const fieldNumber = (id) => num($(id).value);

  const errorText = (err) => {
    if (typeof err === "string") return err;
    if (err && typeof err.message === "string") return err.message;
    return text(err);
  };

  const el = (tag, className, content) => {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (content !== undefined) node.textContent = content;
    return node;
  };

  // Text put only where it changed: an unchanged line is not laid out again.
  const setText = (node, value) => {
    if (node.textContent !== value) node.textContent = value;
  };

  const option = (value, label) => {
    const node = document.createElement("option");
    node.value = text(value);
    node.textContent = text(label);
    return node;
  };

  const bienName = (id) => {
    const bien = list("biens").find((b) => b && b.id === id);
    return bien ? text(bien.nom) : "bien";
  };
  const locName = (id) => {
    const loc = list("locataires").find((l) => l && l.id === id);
    return loc ? text(loc.nom) : "";
  };

  // ---- bridge ----

  // Rejects with the failure as plain text, whatever form the shell gave it.
  const invoke = (name, args = {}) => {
    if (!invokeFn) return Promise.reject(NO_BRIDGE_TEXT);
    return new Promise((resolve) => resolve(invokeFn(name, args))).catch((err) => {
      throw errorText(err);
    });
  };

  // ---- operations ----

  const setStatus = (message) => {
    $("status").textContent = text(message);
  };

  const showFailure = (err) => setStatus(errorText(err));

  const show = (key) => {
    document.querySelectorAll("section.view").forEach((node) => {
      node.classList.toggle("hidden", node.id !== `view-${key}`);
    });
    document.querySelectorAll("nav button[data-view]").forEach((button) => {
      button.classList.toggle("active", button.dataset.view === key);
    });
    if (key === "velisse") scrollChatToBottom();
  };

  const renderRail = () => {
    const portfolio = section("portfolio");
    setText($("cf-total"), `${formatEuros(portfolio.cashflow_mensuel)} € / mois`);
    setText(
      $("cf-note"),
      `${num(portfolio.nb_biens)} bien(s) · ${num(portfolio.vacants)} vacant(s) · local`,
    );
  };

  const bienCard = (bien) => {
    const card = el("article", "card");
    card.dataset.id = text(bien.id);
    card.append(
      el("span", "eyebrow", text(bien.type_bien) || "bien"),
      el("h3", "", text(bien.nom)),
      el("p", "", `${text(bien.ville)} ${text(bien.code_postal)}`),
    );
    const figure = el("p");
    const cashflow = num(bien.cashflow);
    figure.append(
      el("strong", cashflow >= 0 ? "ok" : "bad", `${formatEuros(cashflow)} €`),
      ` cash-flow · ${text(bien.locataire)}`,
    );
    card.append(figure);
    card.addEventListener("click", () => openBien(card.dataset.id));
    return card;
  };

  const renderCards = () => {
    const biens = list("biens");
    const region = $("bien-list");
    if (biens.length === 0) {
      region.replaceChildren(
        el("p", "muted", "Aucun bien. Ajoutez le premier — ça reste sur cette machine."),
      );
      return;
    }
    region.replaceChildren(...biens.map((bien) => bienCard(bien || {})));
  };

  // The selectors go back to the first property at every render; their
  // options are only rebuilt when their lists changed, as a rebuilt list
  // is measured and laid out again.
  const renderBienSelectors = () => {
    redrawIfChanged("bien-selectors", [view().biens], () => {
      for (const id of ["pay-bien", "ch-bien"]) {
        $(id).replaceChildren(...list("biens").map((b) => option(b && b.id, b && b.nom)));
      }
    });
    for (const id of ["pay-bien", "ch-bien"]) {
      const select = $(id);
      if (select.options.length > 0) select.selectedIndex = 0;
    }
  };

  const fillLocs = () => {
    const bienId = $("pay-bien").value;
    const locs = list("locataires").filter((l) => l && l.bien_id === bienId);
    const select = $("pay-loc");
    redrawIfChanged("pay-loc", [view().locataires, bienId], () => {
      select.replaceChildren(...locs.map((l) => option(l.id, l.nom)));
    });
    if (select.options.length > 0) select.selectedIndex = 0;
    if (locs.length > 0) {
      $("pay-montant").value = String(num(locs[0].loyer) + num(locs[0].charges));
    }
  };

  const today = () => {
    const now = new Date();
    return { mois: now.getMonth() + 1, annee: now.getFullYear() };
  };

  const alertBlock = (label, rest) => {
    const block = el("div", "alert");
    block.append(el("strong", "", label), rest);
    return block;
  };

  const renderAlerts = ({ mois, annee }) => {
    const vacants = list("biens").filter((b) => b && b.locataire === "Vacant");
    // One pass over the payments, not one per tenant: years of rents add up.
    const paidIds = new Set();
    for (const p of list("paiements")) {
      if (p && num(p.mois) === mois && num(p.annee) === annee) paidIds.add(p.locataire_id);
    }
    const unpaid = list("locataires").filter((l) => l && !paidIds.has(l.id));

    const blocks = [];
    if (vacants.length > 0) {
      blocks.push(alertBlock("Vacants", ` — ${vacants.map((b) => text(b.nom)).join(", ")}`));
    }
    if (unpaid.length > 0) {
      blocks.push(
        alertBlock(
          `Loyer ${pad2(mois)}/${annee}`,
          ` — pas encore encaissé pour ${unpaid.map((l) => text(l.nom)).join(", ")}`,
        ),
      );
    }
    if (blocks.length === 0) {
      blocks.push(
        alertBlock("Aujourd'hui", " — rien de bloquant. Velisse peut relire le cash-flow."),
      );
    }
    $("today-alerts").replaceChildren(...blocks);
  };

  const exportQuittance = (paiementId) =>
    invoke("export_quittance", { paiementId })
      .then((path) => setStatus(`Quittance écrite : ${text(path)}`))
      .catch(showFailure);

  const payRow = (p) => {
    const row = el("div", "pay-row");
    const label =
      `${pad2(p.mois)}/${text(p.annee)} · ${bienName(p.bien_id)} · ` +
      `${locName(p.locataire_id)} · ${text(p.montant)} €`;
    const button = el("button", "ghost", "Quittance");
    button.type = "button";
    button.dataset.quit = text(p.id);
    button.addEventListener("click", () => exportQuittance(button.dataset.quit));
    row.append(el("span", "", label), button);
    return row;
  };

  const renderPayRows = () => {
    const rows = list("paiements").slice(-PAY_ROWS_SHOWN).reverse();
    $("pay-list").replaceChildren(...rows.map((p) => payRow(p || {})));
  };

  const renderChat = () => {
    const region = $("chat");
    region.replaceChildren(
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
    if ($("view-velisse").classList.contains("hidden")) return;
    const region = $("chat");
    region.scrollTop = region.scrollHeight;
  };

  const renderSync = () => {
    const sync = section("sync");
    $("sync-url").value = text(sync.base_url) || DEFAULT_SITE_URL;
    let line = sync.token_present === true ? "Token présent. " : "Pas de token. ";
    if (text(sync.last_ping)) line += `Ping ${text(sync.last_ping)}. `;
    if (text(sync.last_sync)) line += `Sync ${text(sync.last_sync)}. `;
    line += text(sync.last_error);
    setText($("sync-meta"), line);
  };

  const renderChargeRows = () => {
    $("ch-list").replaceChildren(
      ...list("charges").map((c) =>
        el(
          "p",
          "",
          `${bienName(c && c.bien_id)} · ${text(c && c.categorie)} · ${text(c && c.montant)} € / an`,
        ),
      ),
    );
  };

  // The window sends a view as its changes from the last one, so a list that
  // did not change is the very same array as before. A region drawn from the
  // same arrays would come out identical: it is left as it is drawn.
  const drawnFrom = new Map();
  const redrawIfChanged = (region, sources, draw) => {
    const last = drawnFrom.get(region);
    if (last && last.length === sources.length && last.every((s, i) => s === sources[i])) return;
    draw();
    drawnFrom.set(region, sources);
  };

  const render = () => {
    renderRail();
    redrawIfChanged("bien-list", [view().biens], renderCards);
    renderBienSelectors();
    fillLocs();
    const now = today();
    $("pay-mois").value = String(now.mois);
    $("pay-annee").value = String(now.annee);
    renderAlerts(now);
    renderPayRows();
    redrawIfChanged("chat", [view().chat], renderChat);
    renderSync();
    redrawIfChanged("ch-list", [view().charges, view().biens], renderChargeRows);
    scrollChatToBottom();
  };

  // Absent, empty and zero values all leave the field empty.
  const formValue = (value) =>
    value === undefined || value === null || value === "" || value === 0 ? "" : String(value);

  const openBien = (id) => {
    const bien = list("biens").find((b) => b && b.id === id) || {};
    $("bien-id").value = formValue(bien.id);
    $("bien-nom").value = formValue(bien.nom);
    $("bien-type").value = formValue(bien.type_bien) || "appartement";
    $("bien-ville").value = formValue(bien.ville);
    $("bien-cp").value = formValue(bien.code_postal);
    $("bien-adresse").value = formValue(bien.adresse);
    $("bien-surface").value = formValue(bien.surface);
    $("bien-prix").value = formValue(bien.prix_achat);
    $("bien-credit").value = formValue(bien.credit_mensualite);
    $("bien-notes").value = formValue(bien.notes);

    const loc = list("locataires").find((l) => l && l.bien_id === id) || {};
    $("loc-id").value = formValue(loc.id);
    $("loc-nom").value = formValue(loc.nom);
    $("loc-email").value = formValue(loc.email);
    $("loc-loyer").value = formValue(loc.loyer);
    $("loc-charges").value = formValue(loc.charges);
    show("bien");
  };

  // Resolves true once a view is loaded, false when there is no bridge to ask.
  const refresh = () => {
    if (!invokeFn) {
      setStatus(NO_BRIDGE_TEXT);
      return Promise.resolve(false);
    }
    return invoke("load_workspace").then((result) => {
      workspace = result;
      render();
      setStatus(`Prêt · données dans ${text(view().data_dir) || "local"}`);
      return true;
    });
  };

  const useView = (result) => {
    workspace = result;
    render();
  };

  // ---- payloads ----

  const bienPayload = () => ({
    id: fieldText("bien-id"),
    nom: fieldText("bien-nom"),
    type_bien: $("bien-type").value,
    adresse: fieldText("bien-adresse"),
    ville: fieldText("bien-ville"),
    code_postal: fieldText("bien-cp"),
    surface: fieldNumber("bien-surface"),
    prix_achat: fieldNumber("bien-prix"),
    credit_mensualite: fieldNumber("bien-credit"),
    notes: fieldText("bien-notes"),
  });

  const locPayload = () => ({
    id: fieldText("loc-id"),
    bien_id: fieldText("bien-id"),
    nom: fieldText("loc-nom"),
    email: fieldText("loc-email"),
    loyer: fieldNumber("loc-loyer"),
    charges: fieldNumber("loc-charges"),
    actif: true,
  });

  const payPayload = () => ({
    id: "",
    bien_id: $("pay-bien").value,
    locataire_id: $("pay-loc").value,
    mois: fieldNumber("pay-mois"),
    annee: fieldNumber("pay-annee"),
    montant: fieldNumber("pay-montant"),
    statut: "paye",
  });

  const chargePayload = () => ({
    id: "",
    bien_id: $("ch-bien").value,
    categorie: $("ch-cat").value,
    libelle: fieldText("ch-lib"),
    montant: fieldNumber("ch-montant"),
  });

  // ---- handlers ----

  // The submit event only fires once the browser's own field checks pass.
  const onSubmit = (formId, action) => {
    $(formId).addEventListener("submit", (event) => {
      event.preventDefault();
      action();
    });
  };

  const newBien = () => {
    $("form-bien").reset();
    $("form-loc").reset();
    // Hidden fields keep script-set values across reset().
    $("bien-id").value = "";
    $("loc-id").value = "";
    show("bien");
  };

  const saveBien = () =>
    invoke("save_bien", { payload: bienPayload() })
      .then((result) => {
        useView(result);
        setStatus("Bien enregistré en local.");
        show("today");
      })
      .catch(showFailure);

  const deleteBien = () => {
    const id = fieldText("bien-id");
    if (!id) return;
    if (!window.confirm(DELETE_QUESTION)) return;
    invoke("delete_bien", { id })
      .then((result) => {
        useView(result);
        show("today");
      })
      .catch(showFailure);
  };

  const saveLocataire = () => {
    if (!fieldText("bien-id")) {
      setStatus("Enregistrez d'abord le bien.");
      return;
    }
    invoke("save_locataire", { payload: locPayload() })
      .then((result) => {
        useView(result);
        setStatus("Locataire enregistré.");
      })
      .catch(showFailure);
  };

  const savePaiement = () =>
    invoke("save_paiement", { payload: payPayload() })
      .then((result) => {
        useView(result);
        setStatus("Paiement enregistré en local.");
      })
      .catch(showFailure);

  const saveCharge = () =>
    invoke("save_charge", { payload: chargePayload() })
      .then((result) => {
        useView(result);
        setStatus("Charge enregistrée (étalée / 12 dans le cash-flow).");
      })
      .catch(showFailure);

  const askVelisse = () => {
    const field = $("chat-text");
    const message = field.value.trim();
    if (!message) return;
    field.value = "";
    setStatus("Velisse lit…");
    invoke("ask_velisse", { message })
      .then((result) => {
        if (result && result.workspace && typeof result.workspace === "object") {
          workspace = result.workspace;
        }
        render();
        setStatus(`Velisse a répondu · ${text(view().next_action) || "ok"}`);
      })
      .catch(showFailure);
  };

  const askChip = (prompt) => {
    $("chat-text").value = prompt;
    $("form-chat").requestSubmit();
  };

  const saveSync = () =>
    invoke("save_sync", { baseUrl: fieldText("sync-url"), token: fieldText("sync-token") })
      .then((result) => {
        useView(result);
        setStatus("Sync enregistrée.");
      })
      .catch(showFailure);

  const contractOf = (answer) => {
    const contract = answer && typeof answer === "object" ? answer.contract : undefined;
    return text(contract) || "pong";
  };

  const pingSite = () =>
    invoke("ping_site")
      .then((answer) => {
        setStatus(`Site OK · ${contractOf(answer)}`);
        return refresh();
      })
      .catch(showFailure);

  const pushSnapshot = () =>
    invoke("push_snapshot")
      .then(() => {
        setStatus("Portefeuille poussé vers le site.");
        return refresh();
      })
      .catch(showFailure);

  const pullSnapshot = () => {
    if (!window.confirm(PULL_QUESTION)) return;
    invoke("pull_snapshot")
      .then((result) => {
        useView(result);
        setStatus("Sauvegarde site tirée.");
      })
      .catch(showFailure);
  };

  const afterFirstViewShown = () =>
    new Promise((resolve) =>
      requestAnimationFrame(() => setTimeout(resolve, FIRST_VIEW_SHOWN_MS)),
    );

  // Offline is normal: a failed start-up ping only shows up later in the sync line.
  const silentPing = () =>
    invoke("ping_site")
      .then(() => refresh())
      .catch(() => {});

  const wire = () => {
    document.querySelectorAll("nav button[data-view]").forEach((button) => {
      button.addEventListener("click", () => show(button.dataset.view));
    });
    $("btn-new-bien").addEventListener("click", newBien);
    $("btn-del-bien").addEventListener("click", deleteBien);
    $("pay-bien").addEventListener("change", fillLocs);
    onSubmit("form-bien", saveBien);
    onSubmit("form-loc", saveLocataire);
    onSubmit("form-pay", savePaiement);
    onSubmit("form-charge", saveCharge);
    onSubmit("form-chat", askVelisse);
    onSubmit("form-sync", saveSync);
    document.querySelectorAll("[data-chip]").forEach((chip) => {
      chip.addEventListener("click", () => askChip(chip.dataset.chip));
    });
    $("btn-ping").addEventListener("click", pingSite);
    $("btn-push").addEventListener("click", pushSnapshot);
    $("btn-pull").addEventListener("click", pullSnapshot);
  };

  const start = () => {
    wire();
    // A failed first load leaves "Chargement…" in place and skips the ping.
    refresh()
      .then((loaded) => {
        if (loaded && section("sync").token_present === true) {
          return afterFirstViewShown().then(silentPing);
        }
        return undefined;
      })
      .catch(() => {});
  };

  start();
})();
