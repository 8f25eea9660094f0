// The French names of the view's codes.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  chargeCategoryLabel, nextActionLabel, ofName, snapshotReason, statutLabel,
} from "../../page/labels.js";

test("codes have their French names; an unknown code shows as stored", () => {
  assert.equal(statutLabel("paye"), "Payé");
  assert.equal(statutLabel("partiel"), "Partiel");
  assert.equal(statutLabel("impaye"), "Impayé");
  assert.equal(chargeCategoryLabel("taxe_fonciere"), "Taxe foncière");
  assert.equal(chargeCategoryLabel("ravalement"), "ravalement");
  assert.equal(nextActionLabel(undefined), "");
  assert.equal(chargeCategoryLabel("constructor"), "constructor");
});

test("a name after « de » is elided before a vowel or a mute h", () => {
  const cases = [
    ["reçu", "Aurélie", "reçu d'Aurélie"], ["quittance", "Émile", "quittance d'Émile"],
    ["reçu", "Hugo", "reçu d'Hugo"], ["reçu", "Paul", "reçu de Paul"],
    ["quittance", "Yann", "quittance de Yann"],
  ];
  for (const [word, name, text] of cases) assert.equal(ofName(word, name), text);
});

test("a snapshot's reason is read from its name; older names have none", () => {
  const cases = [
    ["state-20260315-130509.pull.json", "avant récupération du site"],
    ["state-20260315-130509-2.restore.json", "avant restauration"],
    ["state-20260315-130509.import.json", "avant import"],
    ["state-20260315-130509.json", ""],
    ["state-20260315-130509.constructor.json", ""],
    [undefined, ""],
  ];
  for (const [nom, label] of cases) assert.equal(snapshotReason(nom), label, nom);
});
