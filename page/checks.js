// What the forms' fields take, as pure functions of the text typed: the
// French sentence that refuses it ("" when taken), and the readers that turn
// a French date or a month typed over another into the value sent.
import { parseAmount } from "./amount.js";

const AMOUNT_REFUSED = "Montant invalide : écrivez par exemple 510,50.";
const CENTS_REFUSED = "Au plus deux chiffres après la virgule (les centimes).";
const NEGATIVE_REFUSED = "Le montant ne peut pas être négatif.";

// Why `typed` is not an amount the field takes, or "" when it is one.
export const amountRefusal = (typed, { negative = false, needed = "" } = {}) => {
  if (typed.trim() === "") return needed;
  const value = parseAmount(typed);
  if (value === null) return AMOUNT_REFUSED;
  const decimals = /[.,](\d*)\s*€?\s*$/.exec(typed.trim());
  if (decimals && decimals[1].length > 2) return CENTS_REFUSED;
  if (value < 0 && !negative) return NEGATIVE_REFUSED;
  return "";
};

// A whole number within min..max, else `refused`.
export const wholeRefusal = (typed, { min, max, refused }) => {
  const trimmed = typed.trim();
  if (!/^\d+$/.test(trimmed)) return refused;
  const value = Number(trimmed);
  return value < min || value > max ? refused : "";
};

// A month typed over the one the field held: "121" (a "1" typed after
// "12") is the month 1, "125" is 5, "09" is 9. What the field keeps of
// `typed`: the last one or two digits that make a month, else `typed`.
export const monthTyped = (typed) => {
  const digits = String(typed).replace(/\D/g, "");
  if (digits === "") return String(typed).trim() === "" ? "" : String(typed);
  const isMonth = (t) => t !== "" && Number(t) >= 1 && Number(t) <= 12;
  if (digits.length <= 2 && isMonth(digits)) return String(Number(digits));
  const two = digits.slice(-2);
  if (two[0] !== "0" && isMonth(two)) return two;
  const one = digits.slice(-1);
  if (isMonth(one)) return one;
  return digits.length <= 2 ? digits : digits.slice(-2);
};

const daysIn = (year, month) => new Date(Date.UTC(year, month, 0)).getUTCDate();

// A date as a French landlord types it: "15/03/2025", "15.03.2025",
// "15-3-2025", "15032025" (the slashes left out), or "2025-03-15" as the
// records hold it. Answers "AAAA-MM-JJ", "" for an empty field, null when
// it is no calendar date.
export const parseFrenchDate = (typed) => {
  const t = String(typed ?? "").trim();
  if (t === "") return "";
  let parts = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(t);
  let [year, month, day] = parts ? [parts[1], parts[2], parts[3]] : [];
  if (!parts) {
    parts = /^(\d{1,2})[/.\- ](\d{1,2})[/.\- ](\d{4})$/.exec(t) || /^(\d{2})(\d{2})(\d{4})$/.exec(t);
    if (!parts) return null;
    [day, month, year] = [parts[1], parts[2], parts[3]];
  }
  const [y, m, d] = [Number(year), Number(month), Number(day)];
  if (y < 1900 || y > 2200 || m < 1 || m > 12 || d < 1 || d > daysIn(y, m)) return null;
  return `${y}-${String(m).padStart(2, "0")}-${String(d).padStart(2, "0")}`;
};

// "2025-03-15" shown as "15/03/2025"; another text as it is.
export const frenchDate = (iso) => {
  const parts = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(iso ?? ""));
  return parts ? `${parts[3]}/${parts[2]}/${parts[1]}` : String(iso ?? "");
};

export const DATE_REFUSED = "Date invalide : écrivez par exemple 15/03/2025.";
export const dateRefusal = (typed, { needed = "" } = {}) => {
  const date = parseFrenchDate(typed);
  if (date === "") return needed;
  return date === null ? DATE_REFUSED : "";
};

// A month "AAAA-MM" (also typed "03/2025" or "032025").
export const parseYearMonth = (typed) => {
  const t = String(typed ?? "").trim();
  if (t === "") return "";
  let parts = /^(\d{4})-(\d{1,2})$/.exec(t);
  let [year, month] = parts ? [parts[1], parts[2]] : [];
  if (!parts) {
    parts = /^(\d{1,2})[/.\- ](\d{4})$/.exec(t) || /^(\d{2})(\d{4})$/.exec(t);
    if (!parts) return null;
    [month, year] = [parts[1], parts[2]];
  }
  const [y, m] = [Number(year), Number(month)];
  if (y < 1900 || y > 2200 || m < 1 || m > 12) return null;
  return `${y}-${String(m).padStart(2, "0")}`;
};
export const MONTH_REFUSED = "Mois invalide : écrivez par exemple 2025-03 (AAAA-MM).";
export const yearMonthRefusal = (typed) => (parseYearMonth(typed) === null ? MONTH_REFUSED : "");

// The quarter of a rent index: "T2 2025".
export const QUARTER_REFUSED = "Trimestre invalide : écrivez par exemple T2 2025.";
export const quarterTyped = (typed) => {
  const parts = /^\s*t\s*([1-4])\s+(\d{4})\s*$/i.exec(String(typed ?? ""));
  return parts ? `T${parts[1]} ${parts[2]}` : null;
};
export const quarterRefusal = (typed) =>
  String(typed ?? "").trim() === "" || quarterTyped(typed) ? "" : QUARTER_REFUSED;

// Whole months between two "AAAA-MM" months (b − a).
export const monthsBetween = (a, b) => {
  const [ya, ma] = a.split("-").map(Number);
  const [yb, mb] = b.split("-").map(Number);
  return (yb * 12 + mb) - (ya * 12 + ma);
};

// The month `n` months after "AAAA-MM" (before it when `n` is negative).
export const addMonths = (ym, n) => {
  const [y, m] = ym.split("-").map(Number);
  const index = y * 12 + (m - 1) + n;
  return `${Math.floor(index / 12)}-${String((index % 12) + 1).padStart(2, "0")}`;
};

const isYearMonth = (t) => /^\d{4}-\d{2}$/.test(t);

// The months a new rent may start from, newest first: `current`, then back
// at most `back` months, never before the lease's first month (`debut`,
// "AAAA-MM-JJ") nor at or before the end of the last earlier rent (`after`,
// "AAAA-MM"). When those are still to come, that first month alone.
export const rentStartMonths = ({ current, debut = "", after = "", back = 36 }) => {
  let first = addMonths(current, -back);
  const start = String(debut).slice(0, 7);
  if (isYearMonth(start) && start > first) first = start;
  if (isYearMonth(after) && addMonths(after, 1) > first) first = addMonths(after, 1);
  if (first > current) return [first];
  const months = [];
  for (let m = current; m >= first; m = addMonths(m, -1)) months.push(m);
  return months;
};
