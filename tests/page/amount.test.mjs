// French amounts as typed and shown.
import { test } from "node:test";
import assert from "node:assert/strict";
import { amountForField, eurosText, formatAmount, parseAmount } from "../../page/amount.js";

test("amounts typed the French way read as numbers", () => {
  const cases = [
    ["1 234,56", 1234.56], ["1234.56", 1234.56], ["510,50 €", 510.5], ["1\u202f234,5", 1234.5],
    ["-12,3", -12.3], [",5", 0.5], ["", null], ["six cents", null], ["1.234,56", null],
    ["12,3,4", null],
  ];
  for (const [typed, value] of cases) assert.equal(parseAmount(typed), value, typed);
});

test("amounts are shown with a decimal comma and grouped thousands", () => {
  assert.equal(formatAmount(1234.5), "1\u202f234,50");
  assert.equal(eurosText(830), "830,00\u00a0€");
  assert.equal(amountForField(650), "650");
  assert.equal(amountForField(510.5), "510,50");
  assert.equal(amountForField(0), "");
});
