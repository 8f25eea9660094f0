// The forms' field checks and readers.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  addMonths, amountRefusal, dateRefusal, frenchDate, monthTyped, monthsBetween, parseFrenchDate,
  parseYearMonth, quarterRefusal, quarterTyped, rentStartMonths, wholeRefusal,
} from "../../page/checks.js";

test("amount refusals", () => {
  const cases = [
    ["510,50", {}, ""],
    ["", { needed: "Indiquez le montant reçu." }, "Indiquez le montant reçu."],
    ["six cents", {}, "Montant invalide : écrivez par exemple 510,50."],
    ["510,505", {}, "Au plus deux chiffres après la virgule (les centimes)."],
    ["-5", {}, "Le montant ne peut pas être négatif."],
    ["-5", { negative: true }, ""],
  ];
  for (const [typed, rules, sentence] of cases) assert.equal(amountRefusal(typed, rules), sentence, typed);
});

test("whole numbers within bounds", () => {
  const rules = { min: 1, max: 12, refused: "Le mois va de 1 à 12." };
  for (const ok of ["1", "12", " 7 "]) assert.equal(wholeRefusal(ok, rules), "", ok);
  for (const bad of ["", "0", "13", "2,5", "x"]) assert.equal(wholeRefusal(bad, rules), rules.refused, bad);
});

test("a month typed over the one the field holds", () => {
  const cases = [
    ["121", "1"], ["122", "2"], ["1", "1"], ["12", "12"], ["09", "9"], ["125", "5"],
    ["110", "10"], ["13", "3"], ["", ""], ["0", "0"],
  ];
  for (const [typed, kept] of cases) assert.equal(monthTyped(typed), kept, typed);
});

test("French dates, with or without their slashes", () => {
  const cases = [
    ["15/03/2025", "2025-03-15"], ["15032025", "2025-03-15"], ["15.03.2025", "2025-03-15"],
    ["5/3/2025", "2025-03-05"], ["2025-03-15", "2025-03-15"], ["", ""],
    ["29/02/2024", "2024-02-29"], ["29/02/2025", null], ["32/01/2025", null],
    ["15/13/2025", null], ["1503205", null], ["demain", null],
  ];
  for (const [typed, iso] of cases) assert.equal(parseFrenchDate(typed), iso, typed);
  assert.equal(frenchDate("2025-03-15"), "15/03/2025");
  assert.equal(dateRefusal("31/04/2025"), "Date invalide : écrivez par exemple 15/03/2025.");
  assert.equal(dateRefusal("", { needed: "x" }), "x");
});

test("months and quarters", () => {
  for (const [typed, month] of [["2025-03", "2025-03"], ["03/2025", "2025-03"], ["032025", "2025-03"],
    ["3/2025", "2025-03"], ["2025-13", null], ["", ""]]) {
    assert.equal(parseYearMonth(typed), month, typed);
  }
  assert.equal(monthsBetween("2025-11", "2026-02"), 3);
  assert.equal(quarterTyped("t2 2025"), "T2 2025");
  assert.equal(quarterTyped("T5 2025"), null);
  assert.equal(quarterRefusal(""), "");
  assert.equal(quarterRefusal("2e trimestre"), "Trimestre invalide : écrivez par exemple T2 2025.");
});

test("the months a new rent may start from", () => {
  assert.equal(addMonths("2026-01", -1), "2025-12");
  assert.equal(addMonths("2025-12", 1), "2026-01");
  assert.equal(addMonths("2026-03", -36), "2023-03");
  const cases = [
    [{ current: "2026-03", back: 3 }, ["2026-03", "2026-02", "2026-01", "2025-12"]],
    [{ current: "2026-03", debut: "2026-01-15" }, ["2026-03", "2026-02", "2026-01"]],
    [{ current: "2026-03", debut: "2025-01-15", after: "2026-01" }, ["2026-03", "2026-02"]],
    [{ current: "2026-03", after: "2026-03" }, ["2026-04"]],
    [{ current: "2026-03", debut: "2026-06-01" }, ["2026-06"]],
  ];
  for (const [given, months] of cases) assert.deepEqual(rentStartMonths(given), months, JSON.stringify(given));
  assert.equal(rentStartMonths({ current: "2026-03" }).length, 37);
});
