#pragma once
// The strict JSON front: the one reader for every JSON the program takes in
// (state.json, command arguments, the site's answers), and the record
// decoding rules shared by all of them.
//
// Messages follow one form: a description ("missing field `nom`",
// "invalid type: string \"3\", expected u32", "expected value", ...) and,
// when the input was text, " at line L column C".
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/records.h"
#include "store/result.h"

namespace verandel {

// Parses one JSON document. Only JSON whitespace may surround it (a byte-order
// mark fails); numbers beyond the range of a double fail; duplicate object
// keys keep the last value (records refuse them in read_state).
Result<nlohmann::json> parse_json(std::string_view text);

// Reads state.json text as a whole AppState, all or nothing.
Result<AppState> read_state(std::string_view text);

// The most records (properties, tenants, payments, charges and chat turns
// together) a backup brought in may hold: about thirty times a decade of a
// serious landlord's records.
inline constexpr std::size_t kMaxRecords = 200000;
// "Sauvegarde trop volumineuse : 200 000 enregistrements au plus"
std::string too_many_records_text();

// A backup file brought in: read_state, once its lists are counted on the
// text itself (nothing kept): more than kMaxRecords fails with
// too_many_records_text() before any record is read.
Result<AppState> read_backup_state(std::string_view text);

// Reads records from values made in memory (tests, tools):
// same rules, no position in the messages.
Result<Bien> read_bien(const nlohmann::json& value);
Result<Locataire> read_locataire(const nlohmann::json& value);
Result<Paiement> read_paiement(const nlohmann::json& value);
Result<Charge> read_charge(const nlohmann::json& value);
Result<std::vector<Bien>> read_biens(const nlohmann::json& value);
Result<std::vector<Locataire>> read_locataires(const nlohmann::json& value);
Result<std::vector<Paiement>> read_paiements(const nlohmann::json& value);
Result<std::vector<Charge>> read_charges(const nlohmann::json& value);

// A backup sent by the publisher's site ({"biens": [...], "locataires":
// [...], "paiements": [...], "charges": [...]}, or {"empty": true}), read
// element by element: memory holds the text and the records taken, never a
// tree of the whole text. Each list is read whole with the state file's
// rules, or left out (nullopt) when the answer lacks it, has it twice, holds
// something else than a list there, or one of its records does not read
// (a missing field, a duplicate key, a wrong type).
struct PulledSnapshot {
  bool empty = false;  // "empty": true, once
  std::optional<std::vector<Bien>> biens;
  std::optional<std::vector<Locataire>> locataires;
  std::optional<std::vector<Paiement>> paiements;
  std::optional<std::vector<Charge>> charges;
};

inline constexpr const char* kPulledTooLarge =
    "La sauvegarde du site est trop volumineuse pour être lue ici : rien n’a été changé.";

// Fails with the reader's description when the text is not one JSON
// document, with too_many_records_text() when its lists hold more than
// kMaxRecords elements, and with kPulledTooLarge when the records would take
// more than `budget` bytes of memory.
Result<PulledSnapshot> read_pulled_snapshot(std::string_view text, std::size_t budget);

// A text argument: needs a JSON string ("invalid type: integer `3`, expected
// a string" otherwise).
Result<std::string> read_string(const nlohmann::json& value);

namespace json_detail {
class Tape;
}

// One value inside a parsed document.
class JsonNode {
 public:
  bool is_object() const;
  bool is_string() const;
  bool is_null() const;
  bool is_empty_object() const;
  // A whole number written without sign, fraction or exponent.
  std::optional<std::uint64_t> as_unsigned() const;
  std::string_view string() const;  // empty unless a string
  // The object's member `key` (the last one when it stands twice).
  std::optional<JsonNode> member(std::string_view key) const;
  // The array's elements in order; nothing when not an array.
  std::optional<std::vector<JsonNode>> elements() const;

 private:
  friend class JsonDocument;
  template <class T>
  friend Result<T> read_as(JsonNode node);
  JsonNode(const json_detail::Tape* tape, std::uint32_t index) : tape_(tape), index_(index) {}
  const json_detail::Tape* tape_;
  std::uint32_t index_;
};

// A parsed document kept in the reader's own form: records are read from
// its values without building a tree first (command requests).
class JsonDocument {
 public:
  // Fails as parse_json does, with the position.
  static Result<JsonDocument> parse(std::string_view text);
  JsonNode root() const;

 private:
  struct Parsed;
  explicit JsonDocument(std::shared_ptr<const Parsed> parsed) : parsed_(std::move(parsed)) {}
  std::shared_ptr<const Parsed> parsed_;
};

// Reads a value of a document by the records' rules, without a position in
// the message (as for in-memory values). Defined for the records, Bailleur,
// std::string, double, bool, std::int32_t, std::uint32_t and a list of
// Retenue.
template <class T>
Result<T> read_as(JsonNode node);

}  // namespace verandel
