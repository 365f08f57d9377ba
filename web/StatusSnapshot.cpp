/*
 * Turns a StatusSnapshot into the /api/status JSON and reads that JSON back. StatusJson writes
 * through one JsonWriter in a fixed order: the running flag, the input, the outputs, the local
 * outputs and the newest events. ReadStatusJson parses the text with ReadJson and fills a fresh
 * snapshot field by field, giving up with no value at the first member that is missing or of
 * another type. streamJson, stream and both settings are never written, so a snapshot read back
 * has them at their defaults and no password leaves it.
 */
#include "web/StatusSnapshot.h"

#include "web/JsonReader.h"
#include "web/JsonWriter.h"

namespace web {

namespace {

void WriteInput(JsonWriter& json, const InputStatus& input) {
    json.BeginObject();
    json.Key("mode").String(input.mode);
    json.Key("peer").String(input.peer);
    json.Key("state").String(input.state);
    json.Key("bytesReceived").Number(static_cast<std::int64_t>(input.bytesReceived));
    json.Key("lastDataAge");
    // An empty age means no bytes yet in this run and is written as null, so a reader can tell it
    // apart from an age of 0.
    if (input.lastDataAgeSeconds) {
        json.Number(*input.lastDataAgeSeconds);
    } else {
        json.Null();
    }
    json.EndObject();
}

void WriteOutput(JsonWriter& json, const OutputStatus& output) {
    json.BeginObject();
    json.Key("name").String(output.name);
    json.Key("main").Bool(output.main);
    json.Key("state").String(output.state);
    json.Key("loggedIn").Bool(output.loggedIn);
    json.Key("bytesSent").Number(static_cast<std::int64_t>(output.bytesSent));
    json.Key("bytesDropped").Number(static_cast<std::int64_t>(output.bytesDropped));
    json.Key("lastStatus").String(output.lastStatus);
    json.Key("reconnects").Number(static_cast<std::int64_t>(output.reconnects));
    json.EndObject();
}

void WriteLocalOutput(JsonWriter& json, const LocalOutputStatus& local) {
    json.BeginObject();
    json.Key("name").String(local.name);
    json.Key("kind").String(local.kind);
    json.Key("address").String(local.address);
    json.Key("serving").Bool(local.serving);
    json.Key("clients").Number(static_cast<std::int64_t>(local.clients));
    json.EndObject();
}

// Typed reads of one member; each false when it is missing or of another type.
template <typename T>
bool Get(const JsonValue& object, std::string_view name, T& out) {
    // std::get_if yields null for a member holding another alternative, so a number asked for as a
    // string, or the reverse, counts as missing.
    const JsonValue* member = object.Find(name);
    const T* value = member ? std::get_if<T>(&member->value) : nullptr;
    if (!value) return false;
    out = *value;
    return true;
}

template <typename Integer>
bool GetCount(const JsonValue& object, std::string_view name, Integer& out) {
    // JSON numbers arrive as double. A negative value is refused, and a fraction is truncated by
    // the cast: 12.7 becomes 12.
    double number = -1;
    if (!Get(object, name, number) || number < 0) return false;
    out = static_cast<Integer>(number);
    return true;
}

bool ReadInput(const JsonValue& object, InputStatus& input) {
    // lastDataAge must be present. A number fills lastDataAgeSeconds, null leaves it empty, and
    // any other type fails the read.
    const JsonValue* age = object.Find("lastDataAge");
    if (!age) return false;
    if (const double* seconds = std::get_if<double>(&age->value)) {
        input.lastDataAgeSeconds = *seconds;
    } else if (!std::holds_alternative<std::nullptr_t>(age->value)) {
        return false;
    }
    // The && chain stops at the first failed member and leaves the later fields unset; the caller
    // then discards the whole snapshot.
    return Get(object, "mode", input.mode) && Get(object, "peer", input.peer) &&
           Get(object, "state", input.state) &&
           GetCount(object, "bytesReceived", input.bytesReceived);
}

bool ReadOutput(const JsonValue& object, OutputStatus& output) {
    return Get(object, "name", output.name) && Get(object, "main", output.main) &&
           Get(object, "state", output.state) && Get(object, "loggedIn", output.loggedIn) &&
           GetCount(object, "bytesSent", output.bytesSent) &&
           GetCount(object, "bytesDropped", output.bytesDropped) &&
           Get(object, "lastStatus", output.lastStatus) &&
           GetCount(object, "reconnects", output.reconnects);
}

bool ReadLocalOutput(const JsonValue& object, LocalOutputStatus& local) {
    return Get(object, "name", local.name) && Get(object, "kind", local.kind) &&
           Get(object, "address", local.address) && Get(object, "serving", local.serving) &&
           GetCount(object, "clients", local.clients);
}

}  // namespace

std::string StatusJson(const StatusSnapshot& status) {
    JsonWriter json;
    json.BeginObject();
    json.Key("running").Bool(status.running);
    json.Key("input");
    WriteInput(json, status.input);
    json.Key("outputs").BeginArray();
    for (const OutputStatus& output : status.outputs) WriteOutput(json, output);
    json.EndArray();
    json.Key("localOutputs").BeginArray();
    for (const LocalOutputStatus& local : status.localOutputs) WriteLocalOutput(json, local);
    json.EndArray();
    json.Key("events").BeginArray();
    // Only the newest kMaxEventLines events are sent. With 250 events and a limit of 200, first is
    // 50, so events 50 to 249 are written, oldest first.
    const std::size_t first =
        status.events.size() > kMaxEventLines ? status.events.size() - kMaxEventLines : 0;
    for (std::size_t i = first; i < status.events.size(); ++i) json.String(status.events[i]);
    json.EndArray();
    json.EndObject();
    return json.Text();
}

std::optional<StatusSnapshot> ReadStatusJson(std::string_view text) {
    const std::optional<JsonValue> json = ReadJson(text);
    StatusSnapshot status;
    // When the text is not JSON, all three pointers stay null and the check below fails before
    // *json is ever used.
    const JsonValue* input = json ? json->Find("input") : nullptr;
    const JsonValue* outputs = json ? json->Find("outputs") : nullptr;
    const JsonValue* events = json ? json->Find("events") : nullptr;
    const auto* outputList = outputs ? std::get_if<JsonValue::Array>(&outputs->value) : nullptr;
    const auto* eventList = events ? std::get_if<JsonValue::Array>(&events->value) : nullptr;
    if (!input || !outputList || !eventList || !Get(*json, "running", status.running) ||
        !ReadInput(*input, status.input)) {
        return std::nullopt;
    }
    for (const JsonValue& item : *outputList) {
        // emplace_back adds a default entry that ReadOutput fills in place; one bad item returns
        // at once, so a half-filled entry is never handed out.
        if (!ReadOutput(item, status.outputs.emplace_back())) return std::nullopt;
    }
    // localOutputs may be absent, which reads as an empty list, but if it is present and not an
    // array the read fails.
    if (const JsonValue* locals = json->Find("localOutputs")) {
        const auto* list = std::get_if<JsonValue::Array>(&locals->value);
        if (!list) return std::nullopt;
        for (const JsonValue& item : *list) {
            if (!ReadLocalOutput(item, status.localOutputs.emplace_back())) return std::nullopt;
        }
    }
    for (const JsonValue& item : *eventList) {
        // Every event must be a string; one item of another type fails the whole read.
        const auto* line = std::get_if<std::string>(&item.value);
        if (!line) return std::nullopt;
        status.events.push_back(*line);
    }
    return status;
}

}  // namespace web
