#pragma once
// Workspaces the size a serious landlord reaches: "decade" (scale 1) is 50
// properties, 60 tenants (55 active), 6,000 payments over ten years, 500
// charges and 200 chat turns; scale N multiplies every list by N.
#include <cstddef>

#include "store/records.h"

namespace verandel::bench {

AppState make_fixture(int scale);

std::size_t record_count(const AppState& state);

}  // namespace verandel::bench
