// Amounts as a French landlord types and reads them: "1 234,56", "1234.56",
// "510,50 €" all read as 1234.56 or 510.5; shown back as "1 234,56".

// The amount typed, or null when it is not one. Spaces (also the narrow
// no-break spaces that French formatting uses) separate thousands; a comma
// or a point separates the cents.
export const parseAmount = (typed) => {
  const cleaned = String(typed ?? "")
    .replace(/[\s\u00a0\u202f]/g, "")
    .replace(/€$/, "")
    .replace(",", ".");
  if (cleaned === "") return null;
  if (!/^-?(\d+(\.\d*)?|\.\d+)$/.test(cleaned)) return null;
  const value = Number(cleaned);
  return Number.isFinite(value) ? value : null;
};

const twoDecimals = new Intl.NumberFormat("fr-FR", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const upToTwo = new Intl.NumberFormat("fr-FR", { minimumFractionDigits: 0, maximumFractionDigits: 2 });

// "1 234,56" (cents always shown); an amount without cents as "1 234,00".
export const formatAmount = (value) => twoDecimals.format(Number(value) || 0);
// "1 234,50" or "1 234": what a form field shows back (cents only when
// there are some); empty for an absent or zero amount.
export const amountForField = (value) => {
  if (value === undefined || value === null || value === "" || Number(value) === 0) return "";
  const n = Number(value);
  if (!Number.isFinite(n)) return "";
  return Number.isInteger(n) ? upToTwo.format(n) : twoDecimals.format(n);
};

// An amount as a sentence gives it: "980", "1 360", "300,25".
const wholeFormat = new Intl.NumberFormat("fr-FR", { maximumFractionDigits: 0 });
export const amountText = (value) => {
  const n = Number(value);
  const shown = Number.isFinite(n) ? n : 0;
  return Number.isInteger(shown) ? wholeFormat.format(shown) : twoDecimals.format(shown);
};

// "1 234,56 €", as the documents print amounts.
export const eurosText = (value) => `${formatAmount(value)}\u00a0€`;
