#pragma once
// The fields of an application/x-www-form-urlencoded body, as browsers send a form. Pure;
// any thread.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace web {

using FormFields = std::map<std::string, std::string>;

// The fields by name ('+' a space, %XX a byte; a field without '=' has an empty value).
// Empty optional when an escape is broken, a name is empty or given twice, or a name or
// value is not UTF-8: such a form changes nothing.
std::optional<FormFields> ParseForm(std::string_view body);

// The body a browser would send for fields, which ParseForm reads back as the same fields.
std::string EncodeForm(const FormFields& fields);

}  // namespace web
