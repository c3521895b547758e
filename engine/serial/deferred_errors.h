#pragma once
// The texts of the deferred error messages, and the error timer's work:
// take the pending code, build its text, show it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/host.h"
#include "serial/link_state.h"

namespace vx {

// Caption of the box the error timer shows.
inline constexpr std::string_view kErrorCaption = "Vexilon - Error";

// The name of a BusyFunction code in the busy message.
std::string BusyFunctionName(int32_t busyFunction);

// The message for a posted code. data holds the four companions (data[0]
// is the first); logFileName is the receive log's file name and logReason
// why it failed (the system's words), used by the log's codes.
std::string ErrorText(int32_t code, const std::array<int32_t, 4>& data, std::string_view portName,
                      std::string_view logFileName, std::string_view logReason = {});

// ErrorTick's work, every tick: when a code is pending, builds its text,
// empties the slot and shows the text. False when nothing was pending.
bool ShowPendingError(ErrorSlot& slot, Host& host, std::string_view logFileName, std::string_view logReason = {});

}  // namespace vx
