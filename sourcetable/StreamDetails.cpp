/*
 * Builds a StreamDetails from one STR line by copying each column from its fixed position, with
 * columns 5, 11, 12, 15 and 16 passed through their display-text functions.
 */
#include "sourcetable/StreamDetails.h"

#include "sourcetable/SourceTableColumns.h"

std::optional<StreamDetails> StreamDetails::FromLine(std::string_view line) {
    // A 4-byte line such as "STR;" passes this check but has an empty column 1, so the check below
    // rejects it.
    if (line.size() < 4) return std::nullopt;
    const sourcetable::SourceTableColumns col(line);
    if (col[1].empty()) return std::nullopt;

    StreamDetails r;
    r.Mountpoint = col[1];
    r.Identifier = col[2];
    r.Format = col[3];
    r.FormatDetails = col[4];
    r.Carrier = sourcetable::CarrierText(col[5]);
    r.NavSystem = col[6];
    r.Network = col[7];
    r.Country = col[8];
    r.Latitude = col[9];
    r.Longitude = col[10];
    r.Nmea = sourcetable::NmeaText(col[11]);
    r.Solution = sourcetable::SolutionText(col[12]);
    r.Generator = col[13];
    r.ComprEncryp = col[14];
    r.Authentication = sourcetable::AuthenticationText(col[15]);
    r.Fee = sourcetable::FeeText(col[16]);
    r.Bitrate = col[17];
    r.Misc = col[18];
    return r;
}
