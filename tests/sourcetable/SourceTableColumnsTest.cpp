/*
 * Tests the parsing of source-table lines. SourceTableColumns splits a line at semicolons.
 * CarrierText, NmeaText, SolutionText, AuthenticationText and FeeText turn coded columns into
 * display texts. StreamDetails, CasterDetails and NetworkDetails::FromLine fill their fields in
 * column order, converting coded columns through those functions, or return an empty optional for
 * malformed lines. Table-driven cases cover the code conversions and the rejections, and single
 * lines check every field of each record type.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sourcetable/CasterDetails.h"
#include "sourcetable/NetworkDetails.h"
#include "sourcetable/SourceTableColumns.h"
#include "sourcetable/StreamDetails.h"

namespace {

using sourcetable::AuthenticationText;
using sourcetable::CarrierText;
using sourcetable::FeeText;
using sourcetable::NmeaText;
using sourcetable::SolutionText;

struct CodeCase {
    // The conversion under test; each row can name a different function.
    std::function<std::string(std::string_view)> display;
    const char* column;
    const char* expected;
};

// Numeric codes read like atoi after trimming; letter codes match exactly; anything else
// shows the trimmed column.
const CodeCase kCodeCases[] = {
    {CarrierText, "", "DGPS"},
    {CarrierText, "0", "DGPS"},
    {CarrierText, "1", "RTK(L1)"},
    {CarrierText, " 2 ", "RTK(L1 & L2)"},
    {CarrierText, "2abc", "RTK(L1 & L2)"},
    {CarrierText, "+1", "RTK(L1)"},
    {CarrierText, "x", "DGPS"},
    {CarrierText, "3", "3"},
    {CarrierText, " 3\t", "3"},
    {CarrierText, "4294967297", "4294967297"},  // no wrap-around to 1
    {NmeaText, "", "Client Must Send NMEA-GGA:No"},
    {NmeaText, "1", "Client Must Send NMEA-GGA:Yes"},
    {NmeaText, "-1", "-1"},
    {SolutionText, "", "Single Base"},
    {SolutionText, "1", "Network"},
    {SolutionText, "01", "Network"},
    {AuthenticationText, "N", "None"},
    {AuthenticationText, " B ", "Basic"},
    {AuthenticationText, "D", "Digest"},
    {AuthenticationText, "b", "b"},
    {AuthenticationText, "", ""},
    {AuthenticationText, "BD", "BD"},
    {FeeText, "N", "No user fee"},
    {FeeText, "Y", "Usage is charged"},
    {FeeText, "y", "y"},
};

// In the numeric cases, empty or non-numeric text reads as 0, "2abc" reads as 2 and "+1" as 1. An
// unknown number such as 3 is shown trimmed. 4294967297 is shown as written instead of reducing to
// 1. The letter codes are case-sensitive, so "b", "y", "BD" and "" come back unchanged.
TEST(SourceTableColumns, CodedColumnsShowTheirDisplayTexts) {
    for (const auto& c : kCodeCases) {
        EXPECT_EQ(c.display(c.column), c.expected) << "column \"" << c.column << "\"";
    }
}

// Four semicolons give five columns, including the empty trailing one. An index past the end, such
// as 99, returns an empty string rather than failing.
TEST(SourceTableColumns, ColumnsSplitAtEverySemicolon) {
    const sourcetable::SourceTableColumns col("STR;a;;b c ;");
    EXPECT_EQ(col.Count(), 5u);
    EXPECT_EQ(col[0], "STR");
    EXPECT_EQ(col[1], "a");
    EXPECT_EQ(col[2], "");
    EXPECT_EQ(col[3], "b c ");  // plain columns keep their blanks
    EXPECT_EQ(col[4], "");
    EXPECT_EQ(col[99], "");
}

// Columns after STR map to the fields in order. The coded columns are converted (carrier 2, NMEA
// 1, solution 1, authentication B, fee Y), plain columns keep their blanks as " Berlin " shows,
// and columns beyond Misc are ignored.
TEST(StreamDetails, FullLineFillsEveryFieldAndIgnoresExtraColumns) {
    const auto s = StreamDetails::FromLine(
        "STR;AB12; Berlin ;RTCM 3.2;1004(1),1005(10);2;GPS+GLO;NET;DEU;52.52;13.40;1;1;"
        "sNTRIP;none;B;Y;9600;misc;extra");
    ASSERT_TRUE(s);
    const std::vector<std::string> got = {
        s->Mountpoint, s->Identifier, s->Format,    s->FormatDetails, s->Carrier,
        s->NavSystem,  s->Network,    s->Country,   s->Latitude,      s->Longitude,
        s->Nmea,       s->Solution,   s->Generator, s->ComprEncryp,   s->Authentication,
        s->Fee,        s->Bitrate,    s->Misc};
    const std::vector<std::string> want = {"AB12",
                                           " Berlin ",
                                           "RTCM 3.2",
                                           "1004(1),1005(10)",
                                           "RTK(L1 & L2)",
                                           "GPS+GLO",
                                           "NET",
                                           "DEU",
                                           "52.52",
                                           "13.40",
                                           "Client Must Send NMEA-GGA:Yes",
                                           "Network",
                                           "sNTRIP",
                                           "none",
                                           "Basic",
                                           "Usage is charged",
                                           "9600",
                                           "misc"};
    EXPECT_EQ(got, want);
}

// Missing columns read as empty, so the numeric codes take their code-0 texts, while the
// letter-coded Authentication and Fee stay empty.
TEST(StreamDetails, MountPointAloneTakesCodeZeroTexts) {
    const auto s = StreamDetails::FromLine("STR;MP1");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Mountpoint, "MP1");
    EXPECT_EQ(s->Carrier, "DGPS");
    EXPECT_EQ(s->Nmea, "Client Must Send NMEA-GGA:No");
    EXPECT_EQ(s->Solution, "Single Base");
    for (const std::string* empty : {&s->Identifier, &s->Format, &s->NavSystem, &s->Network,
                                     &s->Authentication, &s->Fee, &s->Misc}) {
        EXPECT_EQ(*empty, "");
    }
}

struct RejectCase {
    const char* name;
    // Wraps a FromLine call and reports only whether it produced a value, so rows for all three
    // record types fit one table.
    std::function<bool(std::string_view)> taken;
    const char* line;
};

// Rejected lines: a stream with an empty mount point, a caster missing its port or host, a network
// without an identifier, and any line under four bytes.
const RejectCase kRejectCases[] = {
    {"stream without mount point", [](auto l) { return StreamDetails::FromLine(l).has_value(); },
     "STR;;RTCM 3.2"},
    {"bare STR", [](auto l) { return StreamDetails::FromLine(l).has_value(); }, "STR;"},
    {"caster without port", [](auto l) { return CasterDetails::FromLine(l).has_value(); },
     "CAS;caster.example.org;;ID"},
    {"caster with host only", [](auto l) { return CasterDetails::FromLine(l).has_value(); },
     "CAS;caster.example.org"},
    {"caster without host", [](auto l) { return CasterDetails::FromLine(l).has_value(); },
     "CAS;;2101"},
    {"network without id", [](auto l) { return NetworkDetails::FromLine(l).has_value(); },
     "NET;;op"},
    {"shorter than 4 bytes", [](auto l) { return NetworkDetails::FromLine(l).has_value(); }, ";x"},
};

TEST(SourceTableRecords, MalformedLinesAreRejected) {
    for (const auto& c : kRejectCases) EXPECT_FALSE(c.taken(c.line)) << c.name;
}

TEST(SourceTableRecords, CasterAndNetworkFields) {
    // CAS columns map in order to host, port, identifier, operator, NMEA, country, position,
    // fallback host and port, and misc, with NMEA code 1 converted to its text.
    const auto cas = CasterDetails::FromLine(
        "CAS;caster.example.org;2101;EX;Op;1;DEU;50.09;8.66;fb.example.org;2102;home");
    ASSERT_TRUE(cas);
    EXPECT_EQ((std::vector<std::string>{cas->Host, cas->Port, cas->Identifier, cas->Operator,
                                        cas->Nmea, cas->Country, cas->Latitude, cas->Longitude,
                                        cas->FallbackHost, cas->FallbackPort, cas->Misc}),
              (std::vector<std::string>{"caster.example.org", "2101", "EX", "Op",
                                        "Client Must Send NMEA-GGA:Yes", "DEU", "50.09", "8.66",
                                        "fb.example.org", "2102", "home"}));

    // NET converts authentication D and fee N to their texts and keeps the three web addresses and
    // misc as written.
    const auto net = NetworkDetails::FromLine("NET;EUREF;Op;D;N;http://a;http://b;http://c;x");
    ASSERT_TRUE(net);
    EXPECT_EQ(
        (std::vector<std::string>{net->Identifier, net->Operator, net->Authentication, net->Fee,
                                  net->WebNet, net->WebStr, net->WebReg, net->Misc}),
        (std::vector<std::string>{"EUREF", "Op", "Digest", "No user fee", "http://a", "http://b",
                                  "http://c", "x"}));
}

}  // namespace
