#pragma once
// A bank statement as the landlord's bank writes it, read into its lines.
//
// The format is found from the content, never from the file's name: OFX 1.x
// (SGML) and 2.x (XML) and QFX through libofx, ISO 20022 CAMT.053
// (.001.02 to .001.08) through pugixml, CFONB 120, QIF (bank type), and CSV
// as French banks write it (through libcsv; see csv_statement.h).
//
// Each line carries its day, its label, its amount in cents (a credit
// positive, a debit negative) and a reference: the bank's own id of the
// transaction when the format has one (OFX FITID, CAMT AcctSvcrRef, else
// NtryRef), otherwise a fingerprint of its day, amount, label and rank among
// the identical lines of the file, so that the same file read twice gives
// the same references.
//
// Bad input gets one French sentence: kUnknownFormat, "Relevé illisible :
// ligne L : …" (or the element for the XML formats), kTooLarge.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/money.h"
#include "store/result.h"

namespace verandel {

inline constexpr std::size_t kMaxStatementBytes = 20u * 1024u * 1024u;
inline constexpr const char* kUnknownFormat = "Format de relevé non reconnu";
inline constexpr const char* kTooLarge = "Relevé trop volumineux (20 Mo au plus)";

struct StatementLine {
  std::string date;     // AAAA-MM-JJ
  std::string libelle;  // UTF-8
  Cents montant = 0;    // credit positive, debit negative
  std::string ref;
  bool operator==(const StatementLine&) const = default;
};

struct Statement {
  std::string format;  // "OFX", "CAMT.053", "CFONB 120", "QIF", "CSV"
  std::string compte;  // the account's number as the file gives it; may be empty
  std::string debut;   // first and last day covered, AAAA-MM-JJ
  std::string fin;
  std::vector<StatementLine> lignes;
};

// Reads a statement from its bytes (at most kMaxStatementBytes).
Result<Statement> read_statement(std::string_view bytes);

// Reads the statement at `path`: only a regular file (a FIFO or a device is
// never waited on), at most kMaxStatementBytes.
Result<Statement> read_statement_file(const std::filesystem::path& path);

// "Relevé illisible : ligne L : why".
std::string unreadable_line(std::size_t line, std::string_view why);
// "Relevé illisible : where : why" (an element of the XML formats).
std::string unreadable_at(std::string_view where, std::string_view why);

}  // namespace verandel
