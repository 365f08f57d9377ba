#pragma once
// The ';'-separated columns of one source-table record line, and the display texts of the
// coded columns. Pure functions on text; any thread.
#include <string>
#include <string_view>
#include <vector>

namespace sourcetable {

// Splits a record line at every ';' (no quoting). Column 0 is the record-type word. The
// columns are views into the line, which must outlive this object.
class SourceTableColumns {
  public:
    explicit SourceTableColumns(std::string_view line);

    // The text of column n; empty when the line has fewer columns.
    std::string_view operator[](std::size_t n) const;
    std::size_t Count() const { return m_columns.size(); }

  private:
    std::vector<std::string_view> m_columns;
};

// White space as the C library's isspace in the "C" locale.
std::string_view TrimColumn(std::string_view text);

// A decimal integer read from the start of the text as the C library's atoi does:
// optional sign, leading digits, anything after them ignored, no digits give 0. Values out
// of the int range are clamped instead of being undefined.
int ColumnCode(std::string_view text);

// Display texts of the coded columns. The column is trimmed first; a value that matches no
// code is kept as the trimmed text.
std::string NmeaText(std::string_view column);
std::string CarrierText(std::string_view column);
std::string SolutionText(std::string_view column);
std::string AuthenticationText(std::string_view column);
std::string FeeText(std::string_view column);

}  // namespace sourcetable
