#pragma once
// The pieces of a rent receipt, shared by the export command and its tests.
#include <string>

#include "store/records.h"

namespace verandel {

// Exactly two decimals, an exact half to even; "inf", "-inf", "NaN".
std::string format_amount(double value);

// quittance-YYYY-MM-<up to 8 bytes of the id>.txt, always one plain name.
std::string receipt_file_name(const Paiement& p);
// The same name without its extension, shared by the PDF receipt.
std::string receipt_file_stem(const Paiement& p);

std::string receipt_text(const AppState& state, const Paiement& p);

}  // namespace verandel
