/*
 * Builds a caster record from one CAS line by column position: column 1 is the host, column 2 is
 * the port, and both must be non-empty. The NMEA column is turned into its display text by
 * NmeaText.
 */
#include "sourcetable/CasterDetails.h"

#include "sourcetable/SourceTableColumns.h"

std::optional<CasterDetails> CasterDetails::FromLine(std::string_view line) {
    if (line.size() < 4) return std::nullopt;
    const sourcetable::SourceTableColumns col(line);
    if (col[1].empty() || col[2].empty()) return std::nullopt;

    CasterDetails r;
    r.Host = col[1];
    r.Port = col[2];
    r.Identifier = col[3];
    r.Operator = col[4];
    r.Nmea = sourcetable::NmeaText(col[5]);
    r.Country = col[6];
    r.Latitude = col[7];
    r.Longitude = col[8];
    r.FallbackHost = col[9];
    r.FallbackPort = col[10];
    r.Misc = col[11];
    return r;
}
