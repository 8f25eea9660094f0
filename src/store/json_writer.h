#pragma once
// The byte-exact writer: state.json's pretty layout, compact JSON for the
// bridge and the site, and the shortest round-trip doubles.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/records.h"

namespace verandel {

struct RecordTexts;

// 750.0, 1e+16, 1.5e-7, 0.00001, -0.0; "null" when not finite.
std::string format_double(double value);

// The same escapes and number forms, appended to text being written by hand.
void append_json_string(std::string& out, std::string_view text);
void append_json_number(std::string& out, double value);

// state.json: two-space indentation, record keys in their table order, no
// final newline. The second form writes over `out`, keeping its capacity.
std::string write_state(const AppState& state);
// `texts`, when given, keeps each payment's and charge's text for the next
// write, which copies those of the records it finds unchanged.
void write_state(const AppState& state, std::string& out, RecordTexts* texts = nullptr);

// Compact text of any value (keys already sorted by nlohmann::json), with the
// same escapes and number forms as the state file.
std::string write_compact(const nlohmann::json& value);

// Records as JSON objects with the state file's keys and values, as the
// snapshot sent to the site carries them (a field written only when set is
// left out at its default).
nlohmann::json to_json(const Bien& b);
nlohmann::json to_json(const Locataire& l);
nlohmann::json to_json(const Paiement& p);
nlohmann::json to_json(const Charge& c);
nlohmann::json to_json(const ChatTurn& t);

}  // namespace verandel
