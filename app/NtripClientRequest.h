#pragma once
// The request input mode 3 sends to a caster right after connecting: its kind (the source
// table or one mount point's stream), its bytes, and the mount-point list entries it is
// chosen from. Pure functions; any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/TextMark.h"
#include "sourcetable/StreamDetails.h"

namespace app {

// The request goes out in one send of the network channel's buffer.
inline constexpr std::size_t kMaxNtripRequestBytes = 8096;
// Shown (caption "Warning") when BuildNtripClientRequest refuses; the connection is closed.
inline constexpr const char* kNtripRequestTooLongText = TrNoop("请求过长，请检查！");
// Entry 0 of the mount-point list, stored and compared in Chinese and shown through Tr().
inline constexpr const char* kMountPointListPrompt = TrNoop("选择接入点或更新列表");

enum class NtripRequestKind { kSourceTable, kStream };

// A source-table fetch that has not completed yet, entry 0 selected, no list selection (-1:
// nothing chosen, or the text was edited by hand) or a text that is empty once trimmed all
// ask for the source table. The caller sets its fetch flag exactly when the source table
// is chosen, and empties the source-table model before sending.
NtripRequestKind ChooseNtripRequestKind(bool sourceTableFetchPending, int selection,
                                        std::string_view mountPointText);

// The mount point a list entry or typed text names: trimmed, then up to its first "/".
std::string MountPointOfText(std::string_view mountPointText);

// The request bytes, ending in the empty line; nothing when they would exceed
// kMaxNtripRequestBytes (only absurdly long user, password or mount-point texts do).
std::optional<std::string> BuildNtripClientRequest(NtripRequestKind kind,
                                                   std::string_view mountPointText,
                                                   std::string_view user,
                                                   std::string_view password);

// The mount-point list entry of a stream: mount point, format, navigation systems and
// network joined with "/"; empty fields keep their place.
std::string MountPointEntryText(const StreamDetails& stream);

}  // namespace app
