/*
 * Builds a network record from one NET line by column position. The identifier in column 1 must be
 * non-empty, and the authentication and fee columns become their display texts.
 */
#include "sourcetable/NetworkDetails.h"

#include "sourcetable/SourceTableColumns.h"

std::optional<NetworkDetails> NetworkDetails::FromLine(std::string_view line) {
    if (line.size() < 4) return std::nullopt;
    const sourcetable::SourceTableColumns col(line);
    if (col[1].empty()) return std::nullopt;

    NetworkDetails r;
    r.Identifier = col[1];
    r.Operator = col[2];
    r.Authentication = sourcetable::AuthenticationText(col[3]);
    r.Fee = sourcetable::FeeText(col[4]);
    r.WebNet = col[5];
    r.WebStr = col[6];
    r.WebReg = col[7];
    r.Misc = col[8];
    return r;
}
