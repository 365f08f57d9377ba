#pragma once
// What the stream view shows, as the JSON text /api/stream answers: station and position,
// antenna and receiver, the message table, satellites per system, the stream's health and
// the bytes of each second of the last ten minutes. Made on the thread that owns the
// monitor. Numbers and identifiers stay as they are; names meant to be shown (messages,
// systems) come in the program's language beside them. The fields:
//   {"kind":"rtcm3"|"not-rtcm3"|"undecided",
//    "station":{"id":n|null,
//               "position":{"message":n,"messageName":s,"x":n,"y":n,"z":n,"latitude":n,
//                           "longitude":n,"height":n,"antennaHeight":n|null}|null,
//               "antenna":s,"antennaSetupId":n,"antennaSerial":s,
//               "receiver":s,"firmware":s,"receiverSerial":s},
//    "messages":[{"number":n,"name":s,"count":n,"bytes":n,"interval":n|null,"age":n,
//                 "late":bool}, ...],
//    "satellites":[{"system":s,"name":s,"message":n,"satellites":n,"signals":n,
//                   "epochMs":n,"glonassDay":n|null}, ...],
//    "ephemerides":[{"system":s,"name":s,"messages":n,"satellites":n}, ...],
//    "glonassBiases":bool,
//    "health":{"totalBytes":n,"frames":n,"crcFailures":n,"foreignBytes":n,
//              "nmeaSentences":n,"ubxFrames":n,"silences":n,"longestSilence":n,
//              "currentSilence":n},
//    "bytesPerSecond":[n x 600]}
// Metres for x, y, z, heights; degrees for latitude and longitude (north and east
// positive); seconds for interval, age and silences; epochMs as the message carries it
// (milliseconds of the week, for GLONASS of the Moscow day, glonassDay 0 = Sunday, 7 not
// known); system is "gps", "glonass", "galileo", "sbas", "qzss", "beidou" or "navic";
// bytesPerSecond oldest second first, the last one the second now falls in.
#include <string>

#include "rtcm/StreamMonitor.h"

namespace web {

std::string StreamJson(const rtcm::StreamMonitor& monitor, rtcm::TimePoint now);

}  // namespace web
