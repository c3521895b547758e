/*
 * Turns text such as "/dev/ttyUSB0:115200:8N1" into a Connection and keeps the list of recent
 * network ports. ParseConnection hands names with a scheme to ParseNetworkConnection, which cuts
 * where the address ends; other names are split from the right, with the caller's exists telling a
 * colon inside a name from one before a rate. Both ways check the pieces with ParseBaudText and
 * NormaliseLineFormat and give the reason for a failure in error.
 */
#include "serial/connection.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "serial/network_address.h"

namespace vx {

std::optional<int32_t> ParseBaudText(std::string_view s) {
    int32_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character that does not fit, so the end test refuses "9600x";
    // ec catches a number too large for 32 bits. A leading plus is refused.
    if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v <= 0 || v > kMaxBaud) return std::nullopt;
    return v;
}

std::optional<std::string> NormaliseLineFormat(std::string_view t) {
    std::string bare;
    if (t.size() == 5 && t[1] == '-' && t[3] == '-') {
        // Both spellings shrink to three characters, so one check serves them: "7-e-2" and "7e2"
        // both come out as "7-E-2".
        bare = {t[0], t[2], t[4]};
    } else if (t.size() == 3) {
        bare = std::string(t);
    } else {
        return std::nullopt;
    }
    const char data = bare[0];
    // toupper is undefined for negative values, which a signed char can hold.
    const char parity = static_cast<char>(std::toupper(static_cast<unsigned char>(bare[1])));
    const char stop = bare[2];
    if ((data != '7' && data != '8') || (parity != 'N' && parity != 'O' && parity != 'E') ||
        (stop != '1' && stop != '2'))
        return std::nullopt;
    return std::string{data, '-', parity, '-', stop};
}

namespace {

// ":BAUD" or ":BAUD:FORMAT" after a network address, or nothing at all.
std::optional<Connection> ParseNetworkConnection(std::string_view text, std::string& error) {
    const auto address = ParseNetworkAddress(text, &error);
    if (!address) return std::nullopt;
    Connection out;
    out.baud = kDefaultBaud;
    out.port = std::string(text.substr(0, address->length));
    std::string_view tail = text.substr(address->length);
    if (tail.empty()) return out;
    tail.remove_prefix(1);  // the ':' the address parser saw
    const size_t colon = tail.find(':');
    // Without a second colon this takes the whole tail. For "9600:7E1" it is "9600", and the
    // format is read from "7E1".
    const std::string_view rateText = tail.substr(0, colon);
    const auto baud = ParseBaudText(rateText);
    if (!baud) {
        error = "bad baud rate \"" + std::string(rateText) + "\" after the port " + out.port;
        return std::nullopt;
    }
    out.baud = *baud;
    if (colon == std::string_view::npos) return out;
    const std::string_view formatText = tail.substr(colon + 1);
    const auto format = NormaliseLineFormat(formatText);
    if (!format) {
        error = "bad line format \"" + std::string(formatText) + "\" (expected e.g. 8-N-1 or 8N1)";
        return std::nullopt;
    }
    out.format = *format;
    return out;
}

}  // namespace

// A tail after a part that exists as a port is a rate (and a format) or a
// mistake.
std::optional<Connection> ParseConnection(std::string_view arg, const NameExists& exists, std::string& error) {
    if (HasScheme(arg)) return ParseNetworkConnection(arg, error);
    Connection out;
    out.baud = kDefaultBaud;
    std::string_view port = arg;
    // An empty exists counts each name as absent; a tail that does not parse then stays part of
    // the port name instead of being an error.
    const auto there = [&exists](std::string_view path) { return exists && exists(std::string(path)); };
    const auto last = arg.rfind(':');
    if (!there(arg) && last != std::string_view::npos) {
        const std::string_view tail = arg.substr(last + 1);
        const std::string_view head = arg.substr(0, last);
        const auto mid = head.rfind(':');
        // For "COM3:9600:8N1" tail is "8N1", head "COM3:9600" and this "9600". With one colon it
        // stays empty and parses as no rate, so the branch below never uses mid when it is npos.
        const std::string_view rateText = mid == std::string_view::npos ? std::string_view{} : head.substr(mid + 1);
        const auto format = NormaliseLineFormat(tail);
        if (format && ParseBaudText(rateText)) {
            out.baud = *ParseBaudText(rateText);
            out.format = *format;
            port = head.substr(0, mid);
        } else if (const auto baud = ParseBaudText(tail)) {
            out.baud = *baud;
            port = head;
        } else if (there(head)) {
            // The error branches need an existing name in front as proof that the colon starts a
            // tail. Otherwise the text falls through and is kept whole, as a device path with
            // colons must be.
            error = "bad baud rate \"" + std::string(tail) + "\" after the port " + std::string(head);
            return std::nullopt;
        } else if (mid != std::string_view::npos && there(head.substr(0, mid)) && ParseBaudText(rateText)) {
            error = "bad line format \"" + std::string(tail) + "\" (expected e.g. 8-N-1 or 8N1)";
            return std::nullopt;
        } else if (mid != std::string_view::npos && there(head.substr(0, mid))) {
            error =
                "bad baud rate \"" + std::string(rateText) + "\" after the port " + std::string(head.substr(0, mid));
            return std::nullopt;
        }
    }
    // Reached by empty text and by ":9600", where the rate parses but nothing stands before it.
    if (port.empty()) {
        error = "missing port name";
        return std::nullopt;
    }
    out.port = std::string(port);
    return out;
}

void RememberNetworkPort(std::vector<std::string>& recent, const std::string& port) {
    if (!HasScheme(port)) return;
    // Erasing first moves a known port to the front instead of listing it twice. port must not
    // refer to an element of recent, as the removal shifts the elements before port is inserted.
    recent.erase(std::remove(recent.begin(), recent.end(), port), recent.end());
    recent.insert(recent.begin(), port);
    if (recent.size() > kRecentNetworkPorts) recent.resize(kRecentNetworkPorts);
}

std::vector<std::string> ParseRecentPorts(std::string_view line) {
    std::vector<std::string> recent;
    size_t pos = 0;
    while (pos < line.size()) {
        // The min turns "no more blanks" into the line's end, so the last name is read and pos
        // then passes the end.
        const size_t end = std::min(line.find(' ', pos), line.size());
        const std::string name(line.substr(pos, end - pos));
        // An unreadable or repeated name is skipped without giving up the rest of the line; the
        // first of two equal names keeps its place.
        if (ParseNetworkAddress(name) && recent.size() < kRecentNetworkPorts &&
            std::find(recent.begin(), recent.end(), name) == recent.end())
            recent.push_back(name);
        pos = end + 1;
    }
    return recent;
}

std::string RecentPortsLine(const std::vector<std::string>& recent) {
    std::string line;
    // The blank goes before each name but the first, so an empty list gives an empty line, which
    // reads back as an empty list.
    for (const std::string& p : recent) line += (line.empty() ? "" : " ") + p;
    return line;
}

}  // namespace vx
