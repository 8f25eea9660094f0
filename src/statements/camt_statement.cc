// ISO 20022 CAMT.053 (bank to customer statement, versions .001.02 to
// .001.08) through pugixml. Elements are found by their local name, with or
// without a namespace prefix.
#include <algorithm>
#include <cstring>

#include <pugixml.hpp>

#include "statements/statement_formats.h"

namespace verandel::statement_detail {
namespace {

// "ns:Stmt" and "Stmt" both give "Stmt". The view points into the document's own memory and must
// not outlive it.
std::string_view local_name(const pugi::xml_node& node) {
  std::string_view name = node.name();
  if (const std::size_t colon = name.find(':'); colon != std::string_view::npos)
    name.remove_prefix(colon + 1);
  return name;
}

// Looks at direct children only and returns the first match. An empty node in gives an empty node
// out, so lookups can be chained without a test at each step.
pugi::xml_node child(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && local_name(c) == name) return c;
  return {};
}

// The node down a path of local names, or an empty node.
pugi::xml_node path(pugi::xml_node node, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (!node) break;
    node = child(node, name);
  }
  return node;
}

// An absent element reads as an empty string, which is how the callers below detect a missing
// value.
std::string text(const pugi::xml_node& node) { return squeeze_spaces(node.child_value()); }

// "AAAA-MM-JJ" from a date or a date and time.
std::optional<std::string> day_of(const pugi::xml_node& date_node) {
  pugi::xml_node d = child(date_node, "Dt");
  if (!d) d = child(date_node, "DtTm");
  const std::string t = text(d);
  // Ten characters hold the day, and a time after it is cut off: "2024-03-05T10:00:00" is read as
  // "2024-03-05".
  if (t.size() < 10) return std::nullopt;
  return parse_french_day(t.substr(0, 10));
}

void add_part(std::string& label, const std::string& part) {
  // A part already found anywhere in the label is dropped, so adding "DUPONT" to "VIR DUPONT"
  // changes nothing.
  if (part.empty() || label.find(part) != std::string::npos) return;
  if (!label.empty()) label += ' ';
  label += part;
}

// Which camt.053 version the document declares, from its namespace.
bool known_version(const pugi::xml_node& document) {
  for (pugi::xml_attribute a = document.first_attribute(); a; a = a.next_attribute()) {
    const std::string_view name = a.name();
    if (name != "xmlns" && !name.starts_with("xmlns:")) continue;
    const std::string_view value = a.value();
    const std::size_t at = value.find("camt.053.001.");
    if (at == std::string_view::npos) continue;
    // The searched text is 13 characters long, so the two that follow are the version:
    // "camt.053.001.08" gives "08". A value cut short there fails the size test.
    const std::string_view version = value.substr(at + 13, 2);
    if (version.size() == 2 && version[0] == '0' && version[1] >= '2' && version[1] <= '8')
      return true;
  }
  return false;
}

}  // namespace

Result<Statement> read_camt053(std::string_view bytes) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
  if (!parsed) {
    // The line of the fault, counted in the bytes read.
    const std::size_t offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(parsed.offset, 0));
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(bytes.begin(),
                                                bytes.begin() + std::min(offset, bytes.size()), '\n'));
    return fail(unreadable_line(line, std::string("XML mal formé (") + parsed.description() + ")"));
  }
  const pugi::xml_node document = doc.document_element();
  if (local_name(document) != "Document" || !known_version(document)) return fail(kUnknownFormat);
  const pugi::xml_node root = child(document, "BkToCstmrStmt");
  if (!root) return fail(kUnknownFormat);

  Statement s;
  s.format = "CAMT.053";
  // Runs on across all the Stmt elements without restarting, so an error names the entry's rank in
  // the whole document.
  std::size_t entry_number = 0;
  // Several Stmt elements merge into one result: the first account found is kept, and the entries
  // follow in document order.
  for (pugi::xml_node stmt = root.first_child(); stmt; stmt = stmt.next_sibling()) {
    if (local_name(stmt) != "Stmt") continue;
    if (s.compte.empty()) {
      s.compte = text(path(stmt, {"Acct", "Id", "IBAN"}));
      if (s.compte.empty()) s.compte = text(path(stmt, {"Acct", "Id", "Othr", "Id"}));
    }
    const pugi::xml_node period = child(stmt, "FrToDt");
    if (period) {
      const std::string from = text(child(period, "FrDtTm"));
      const std::string to = text(child(period, "ToDtTm"));
      // The start is taken once and the end is overwritten by each later valid one, so a January
      // and then a February statement span both months.
      if (s.debut.empty() && from.size() >= 10)
        if (auto d = parse_french_day(from.substr(0, 10))) s.debut = *d;
      if (to.size() >= 10)
        if (auto d = parse_french_day(to.substr(0, 10))) s.fin = *d;
    }
    for (pugi::xml_node entry = stmt.first_child(); entry; entry = entry.next_sibling()) {
      if (local_name(entry) != "Ntry") continue;
      ++entry_number;
      const std::string where = "élément Ntry n° " + std::to_string(entry_number);
      const std::optional<Cents> amount = parse_amount(text(child(entry, "Amt")));
      // The sign comes only from CdtDbtInd, so a negative amount is refused rather than combined
      // with it.
      if (!amount || *amount < 0) return fail(unreadable_at(where, "montant (Amt) invalide"));
      const std::string side = text(child(entry, "CdtDbtInd"));
      if (side != "CRDT" && side != "DBIT")
        return fail(unreadable_at(where, "sens (CdtDbtInd) invalide"));
      std::optional<std::string> day = day_of(child(entry, "BookgDt"));
      // The value date stands in when the booking date is absent or unreadable; an entry with
      // neither fails the whole read, as no entry is skipped.
      if (!day) day = day_of(child(entry, "ValDt"));
      if (!day) return fail(unreadable_at(where, "date (BookgDt) absente ou invalide"));

      StatementLine line;
      line.date = *day;
      // Debits become negative: 1250 cents with DBIT is stored as -1250.
      line.montant = side == "CRDT" ? *amount : -*amount;
      line.ref = text(child(entry, "AcctSvcrRef"));
      if (line.ref.empty()) line.ref = text(child(entry, "NtryRef"));
      std::string label = text(child(entry, "AddtlNtryInf"));
      // Only the first TxDtls of the first NtryDtls is read. An entry grouping several
      // transactions still gives one line, with the entry's full amount and the first
      // transaction's details.
      const pugi::xml_node tx = path(entry, {"NtryDtls", "TxDtls"});
      if (tx) {
        // The other party: the debtor of a credit, the creditor of a debit
        // (directly under it up to .001.07, under Pty from .001.08).
        const pugi::xml_node party =
            path(tx, {"RltdPties", side == "CRDT" ? "Dbtr" : "Cdtr"});
        std::string name = text(child(party, "Nm"));
        if (name.empty()) name = text(path(party, {"Pty", "Nm"}));
        // Goes through add_part because banks often repeat the party's name in the entry's own
        // text.
        add_part(label, name);
        // Ustrd may occur several times, and each adds its text in order; without RmtInf the loop
        // does not run.
        for (pugi::xml_node u = path(tx, {"RmtInf"}).first_child(); u; u = u.next_sibling())
          if (local_name(u) == "Ustrd") add_part(label, text(u));
      }
      line.libelle = std::move(label);
      s.lignes.push_back(std::move(line));
    }
  }
  // A statement without entries is a success with no lines, not an error.
  return s;
}

}  // namespace verandel::statement_detail
