/*
 * Decides how a connect request proceeds and turns the dialog's texts into a Connection and back.
 * PlanConnect runs first: it refuses, opens the remembered connection at once, or supplies the
 * choice that SelectOnOpen maps to list positions. While the dialog is up ApplyFormatItem edits
 * the format, and AcceptChoice reads the boxes at the end. PlanConnect alone changes the link and
 * posts errors, and WaitForPortRecreated blocks on the clock; the rest work on their arguments
 * only.
 */
#include "serial/connect_flow.h"

#include "serial/network_address.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace vx {

namespace {

// A fresh Connection has an empty port and rate 0, the two values PlanConnect tests to see whether
// anything is remembered.
void ForgetRemembered(LinkStatus& link) { link.Last = Connection{}; }

// Data bits, parity letter and stop bits sit at these places of "8-N-1".
constexpr size_t kDataBitsAt = 0, kParityAt = 2, kStopBitsAt = 4;

void SetFormatChar(std::string& format, size_t at, char c) {
    // Completes a short format so that at is a valid index: "7" with at 2 becomes "7-N-1" before
    // the parity is written.
    if (format.size() <= at) format += kDefaultFormat.substr(std::min(format.size(), kDefaultFormat.size()));
    format[at] = c;
}

// Without the cast, bytes from 0x80 up, as in UTF-8 names, would be negative where char is signed
// and count as blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// from_chars takes a minus but no plus, so one plus is removed here and "++5" is refused. The
// whole text must be used up, so "9600x" is no number. "-5" does pass; AcceptChoice checks the
// sign.
std::optional<int32_t> DecimalNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int> LastRateEqual(std::string_view text) {
    for (size_t k = kBaudRates.size(); k-- > 0;)
        if (kBaudRates[k] == text) return static_cast<int>(k);
    return std::nullopt;
}

}  // namespace

ConnectPlan PlanConnect(LinkStatus& link, ErrorSlot& errors, Millis now, bool fromMenu) {
    const int32_t busyFunction = link.BusyFunction.load(std::memory_order_acquire);
    const int32_t rxBusy = link.RxBusy.load(std::memory_order_acquire) ? 1 : 0;
    const int32_t txBusy = link.TxBusy.load(std::memory_order_acquire) ? 1 : 0;
    ConnectPlan plan;
    // Tested before link.Last is touched, so a refused connect keeps the remembered connection;
    // the plan's step is still Refused by default.
    if (link.IoStalled(now)) {
        errors.Post(kErrorIoBusy, busyFunction, rxBusy, txBusy);
        return plan;
    }
    const bool remembered = !link.Last.port.empty() && link.Last.baud != 0;
    if (remembered) {
        plan.choice = link.Last;
    } else {
        // Also clears a half-filled Last, a port without a rate or the reverse. If Good is
        // incomplete too, the dialog starts from an empty port and rate 0.
        ForgetRemembered(link);
        if (!link.Good.port.empty() && link.Good.baud != 0) plan.choice = link.Good;
    }
    if (!fromMenu && remembered) {
        // Has to come after the copy into plan.choice, which the caller opens from.
        ForgetRemembered(link);
        plan.step = ConnectStep::OpenRemembered;
    } else {
        plan.step = ConnectStep::ShowDialog;
    }
    return plan;
}

LineFormat ParseLineFormat(std::string_view format) {
    std::string f(format);
    // Makes the three fixed positions readable. A missing digit is not defaulted: the blank gives
    // 32 - 48 = -16.
    f.resize(std::max<size_t>(f.size(), 5), ' ');
    // The place in "NOE" is the parity code: N 0, O 1, E 2. Case counts, so 'n' gives -1.
    const size_t p = std::string_view("NOE").find(f[kParityAt]);
    LineFormat s;
    s.dataBits = static_cast<unsigned char>(f[kDataBitsAt]) - 48;
    s.parity = p == std::string_view::npos ? -1 : static_cast<int32_t>(p);
    s.stopBits = static_cast<unsigned char>(f[kStopBitsAt]) - 48;
    return s;
}

std::vector<PortEntry> PortListEntries(std::vector<PortEntry> ports) {
    // Keeps the list from being empty, so the fallback index 0 of SelectOnOpen and
    // ReselectAfterRefill names an entry. AcceptChoice knows this entry by its text.
    if (ports.empty()) ports.push_back({std::string(kNoPortsEntry), {}});
    return ports;
}

std::optional<int> LastEntryEqual(const std::vector<PortEntry>& entries, std::string_view text) {
    for (size_t k = entries.size(); k-- > 0;)
        if (entries[k].path == text) return static_cast<int>(k);
    return std::nullopt;
}

OpeningSelection SelectOnOpen(const std::vector<PortEntry>& entries, const Connection& choice) {
    OpeningSelection s;
    s.format = choice.format;
    if (const auto port = LastEntryEqual(entries, choice.port)) {
        s.portIndex = *port;
    } else {
        s.format = std::string(kDefaultFormat);
    }
    // value_or evaluates its argument even when the rate is found, so kDefaultBaudText must stay
    // one of kBaudRates.
    s.baudIndex = LastRateEqual(std::to_string(choice.baud)).value_or(*LastRateEqual(kDefaultBaudText));
    return s;
}

int ReselectAfterRefill(const std::vector<PortEntry>& entries, std::string_view rememberedText) {
    return LastEntryEqual(entries, rememberedText).value_or(0);
}

ComboKey ComboBoxKey(bool portBox, bool editChecked, int virtualKey) {
    constexpr int kTab = 9, kEnter = 13, kUp = 38, kDown = 40;
    // Enter is OK also in the edited port name: the typed path is the choice.
    if (virtualKey == kEnter) return ComboKey::AcceptDialog;
    if (portBox && editChecked) return ComboKey::Leave;
    if (virtualKey == kUp || virtualKey == kDown || virtualKey == kTab) return ComboKey::Leave;
    return ComboKey::Swallow;
}

// The text alone tells the position, since data bits 5 to 8 and stop bits 1 and 2 do not overlap.
// An unknown item leaves the format as it was.
std::string ApplyFormatItem(std::string format, std::string_view item) {
    if (item == "Reset") return std::string(kDefaultFormat);
    if (item == "5" || item == "6" || item == "7" || item == "8") {
        SetFormatChar(format, kDataBitsAt, item[0]);
    } else if (item == "none") {
        SetFormatChar(format, kParityAt, 'N');
    } else if (item == "odd") {
        SetFormatChar(format, kParityAt, 'O');
    } else if (item == "even") {
        SetFormatChar(format, kParityAt, 'E');
    } else if (item == "1" || item == "2") {
        SetFormatChar(format, kStopBitsAt, item[0]);
    }
    return format;
}

std::string TrimControls(std::string_view text) {
    while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::optional<Connection> AcceptChoice(std::string_view portText, std::string_view baudText, std::string_view format) {
    if (portText == kNoPortsEntry) return std::nullopt;
    Connection choice;
    choice.port = TrimControls(portText);
    // No rate is zero or below: such a number is no rate, as a word is not.
    const std::optional<int32_t> rate = DecimalNumber(TrimControls(baudText));
    choice.baud = rate && *rate > 0 ? *rate : kDefaultBaud;
    choice.format = std::string(format);
    // A network name typed with its rate and format after it.
    std::string error;
    if (const auto typed = ParseConnection(choice.port, {}, error);
        typed && HasScheme(choice.port) && typed->port != choice.port) {
        choice.port = typed->port;
        choice.baud = typed->baud;
        choice.format = typed->format;
    }
    return choice;
}

std::vector<PortEntry> WithNetworkPorts(std::vector<PortEntry> ports, const std::vector<std::string>& recent) {
    // The search covers names already added, so a name repeated in recent is listed once too.
    for (const std::string& name : recent)
        if (std::none_of(ports.begin(), ports.end(), [&](const PortEntry& p) { return p.path == name; }))
            ports.push_back({name, "network port"});
    return ports;
}

std::string TimeLeftText(Millis left) {
    char text[16];
    std::snprintf(text, sizeof text, "%04lldms", static_cast<long long>(std::clamp<Millis>(left, 0, kPortWaitMs)));
    return text;
}

void WaitForPortRecreated(Clock& clock, const std::function<bool()>& portExists, PortWaitWindow& window) {
    // Both phases share this deadline: 4000 ms spent waiting for the port to go leave 5999 ms for
    // its return.
    const Millis deadline = clock.Now() + kPortWaitMs;
    const auto waitWhile = [&](bool exists) {
        Millis now = 0;
        // The port is asked before the clock, so a change ends the phase without another sleep,
        // and the time left shown is above zero.
        while (portExists() == exists && (now = clock.Now()) < deadline) {
            window.ShowTimeLeft(TimeLeftText(deadline - now));
            window.ProcessEvents();
            clock.Sleep(kPortWaitPollMs);
        }
    };
    window.ShowWaitPhase(PortWaitWindow::Phase::WaitGone);
    waitWhile(true);
    window.ShowWaitPhase(PortWaitWindow::Phase::WaitBack);
    waitWhile(false);
    // Runs after a timeout as well; no result tells the caller which way the wait ended.
    clock.Sleep(kPortWaitSettleMs);
}

}  // namespace vx
