#pragma once
// The strict JSON front: the one reader for every JSON the program takes in
// (state.json, command arguments, the site's answers), and the record
// decoding rules shared by all of them.
//
// Messages follow one form: a description ("missing field `nom`",
// "invalid type: string \"3\", expected u32", "expected value", ...) and,
// when the input was text, " at line L column C".
#include <cstdint>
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

// Reads records from in-memory values (command arguments, pulled lists):
// same rules, no position in the messages.
Result<Bien> read_bien(const nlohmann::json& value);
Result<Locataire> read_locataire(const nlohmann::json& value);
Result<Paiement> read_paiement(const nlohmann::json& value);
Result<Charge> read_charge(const nlohmann::json& value);
Result<Bailleur> read_bailleur(const nlohmann::json& value);
Result<std::vector<Bien>> read_biens(const nlohmann::json& value);
Result<std::vector<Locataire>> read_locataires(const nlohmann::json& value);
Result<std::vector<Paiement>> read_paiements(const nlohmann::json& value);
Result<std::vector<Charge>> read_charges(const nlohmann::json& value);

// A text argument: needs a JSON string ("invalid type: integer `3`, expected
// a string" otherwise).
Result<std::string> read_string(const nlohmann::json& value);

// A whole number within 32 bits (a year), and any JSON number.
Result<std::int32_t> read_int32(const nlohmann::json& value);
Result<double> read_number(const nlohmann::json& value);

}  // namespace verandel
