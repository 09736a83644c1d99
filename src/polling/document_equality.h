#pragma once

#include <nlohmann/json.hpp>

namespace vask::polling {

// Deep equality of two JSON values as the polling loops use it to notice a
// changed document: same kind; strings byte for byte; integers equal by value
// whether held signed or unsigned, but never equal to a floating-point number
// (1 and 1.0 differ); arrays in order; objects by member set, order ignored.
// nlohmann's own operator== is not used because it treats 1 and 1.0 as equal.
bool documents_equal(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace vask::polling
