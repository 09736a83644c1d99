#include "polling/document_equality.h"

#include <cstdint>

namespace vask::polling {
namespace {

using json = nlohmann::json;

// The parser keeps every non-negative integer unsigned and every negative one
// signed, but a value built in code may hold a non-negative number signed.
bool integers_equal(const json& a, const json& b) {
  if (a.is_number_unsigned() && b.is_number_unsigned()) {
    return a.get<std::uint64_t>() == b.get<std::uint64_t>();
  }
  if (!a.is_number_unsigned() && !b.is_number_unsigned()) {
    return a.get<std::int64_t>() == b.get<std::int64_t>();
  }
  const json& unsigned_value = a.is_number_unsigned() ? a : b;
  const json& signed_value = a.is_number_unsigned() ? b : a;
  const auto s = signed_value.get<std::int64_t>();
  return s >= 0 && static_cast<std::uint64_t>(s) == unsigned_value.get<std::uint64_t>();
}

}  // namespace

bool documents_equal(const json& a, const json& b) {
  if (a.is_number_integer() && b.is_number_integer()) return integers_equal(a, b);
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case json::value_t::null:
      return true;
    case json::value_t::boolean:
      return a.get<bool>() == b.get<bool>();
    case json::value_t::string:
      return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    case json::value_t::number_float:
      return a.get<double>() == b.get<double>();
    case json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!documents_equal(a[i], b[i])) return false;
      }
      return true;
    }
    case json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (auto it = a.begin(); it != a.end(); ++it) {
        const auto other = b.find(it.key());
        if (other == b.end() || !documents_equal(*it, *other)) return false;
      }
      return true;
    }
    default:
      // Binary and discarded values never come from the JSON reader.
      return a == b;
  }
}

}  // namespace vask::polling
