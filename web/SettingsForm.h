#pragma once
// Both settings files as the console's Settings page edits them: their JSON for
// GET /api/settings, and a submitted body read into new settings, every field checked
// first. Passwords are never written out. Pure; any thread.
//
// The JSON, grouped as the window groups the fields (the main dialog's input, output and
// check boxes, then the connection options):
//   {"input":{"mode":0-3,"serialPort":s,"baud":s,"host":s,"port":s,"user":s,"password":"",
//             "passwordSet":bool,"mountpoint":s},
//    "output":{"host":s,"port":s,"user":s,"password":"","passwordSet":bool,"mountpoint":s},
//    "display":{"showInput":bool,"hex":bool,"autoSave":bool},
//    "inputOptions":{"ntripVersion":1|2,"tls":bool},
//    "outputOptions":{"protocol":"auto"|"ntrip1"|"ntrip2","tls":bool,"shaping":SHAPING},
//    "caFile":s,
//    "outputs":[{"enabled":bool,"host":s,"port":s,"user":s,"password":"","passwordSet":bool,
//                "mountpoint":s,"protocol":"ntrip1"|"ntrip2","tls":bool,
//                "shaping":SHAPING}, ...],  (at most 4)
//    "web":{"enabled":bool,"listen":s,"user":s,"password":"","passwordSet":bool,"tls":bool,
//           "certFile":s,"keyFile":s},
//    "alerts":{"after":n,"command":s,"webhook":s},
//    "localOutputs":[{"enabled":bool,"kind":"ntrip"|"tcp"|"udp"|"serial","listen":s,
//                     "target":s,"mountpoint":s,"identifier":s,"country":s,"user":s,
//                     "password":"","passwordSet":bool,"maxClients":n,"baud":n,"tls":bool,
//                     "certFile":s,"keyFile":s,"shaping":SHAPING}, ...]}  (at most 4)
// SHAPING is what an output makes of the stream, as the window's shaping dialog shows it
// (settings/ShapingFields.h), every value but the check boxes a text:
//   {"messages":s,"position":s,"antennaHeight":s,"positionEvery":s,"antenna":s,"setupId":s,
//    "antennaSerial":s,"receiverType":s,"firmware":s,"receiverSerial":s,
//    "descriptorEvery":s,"stationId":s,"send1008":bool,"msm4":bool,"dropOther":bool}
// The position shows as ECEF X Y Z and may be given as latitude, longitude and height too;
// it is stored as ECEF.
// Ports and the input's baud rate are texts, as the files keep them; the input's mount
// point is the mount point alone (the window keeps the source table's line, or a prompt when
// none is chosen: that shows as "").
#include <map>
#include <string>
#include <string_view>

#include "settings/ExtraSettings.h"
#include "settings/StelvaneSettings.h"

namespace web {

struct SettingsForm {
    settings::StelvaneSettings station;
    settings::ExtraSettings extra;

    friend bool operator==(const SettingsForm&, const SettingsForm&) = default;
};

// A field's path in the JSON ("input.port", "outputs.1.host": outputs counted from 0) and
// what is wrong with it, in the program's language.
using FieldErrors = std::map<std::string, std::string>;

struct SettingsFormRead {
    bool json = false;    // the body was a JSON object
    SettingsForm values;  // the current settings with the body's fields applied
    FieldErrors errors;   // empty: every field is usable, values may be applied

    bool Usable() const { return json && errors.empty(); }
};

std::string SettingsJson(const SettingsForm& values);

// The current settings with the fields of body applied: a field the body lacks stays as it
// is; an empty password, or one the body lacks, stays as it is (a password is removed only
// by "passwordSet":false with no password). A text sent back as SettingsJson showed it
// keeps the stored text. "outputs", when given, holds every extra output: the i-th starts
// from the current i-th, and one left without host, user, password and mount point is
// dropped, as the window drops an empty row. "localOutputs", when given, holds every local
// output the same way; a row whose kind is "" is one not used and is dropped. Unknown
// fields are refused.
SettingsFormRead ReadSettingsForm(std::string_view body, const SettingsForm& current);

// {"errors":{path:message, ...}}
std::string FieldErrorsJson(const FieldErrors& errors);

}  // namespace web
