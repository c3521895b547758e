/*
 * Converts line settings and flow control between values and text, and words the refusal of an
 * overlong port name. ParseLineDefinition splits its text at spaces and hands each clause to
 * ParseClause, which picks the number or parity parser by key. Flow control has its own pair of
 * functions, because the definition text does not carry it.
 */
#include "serial/serial_port.h"

#include <charconv>

namespace vx {

// A value outside the enum also reads as "none".
std::string_view FlowControlName(FlowControl flow) {
    switch (flow) {
        case FlowControl::RtsCts: return "rts-cts";
        case FlowControl::XonXoff: return "xon-xoff";
        default: return "none";
    }
}

std::optional<FlowControl> ParseFlowControl(std::string_view name) {
    // Compares against FlowControlName's own output, so the words are spelled in one place; case
    // matters.
    for (FlowControl f : {FlowControl::None, FlowControl::RtsCts, FlowControl::XonXoff})
        if (FlowControlName(f) == name) return f;
    return std::nullopt;
}

// 9600, 8, kParityEven, 1 gives "baud=9600 parity=e data=8 stop=1".
std::string LineDefinition(int32_t baud, int32_t dataBits, int32_t parity, int32_t stopBits) {
    std::string d = "baud=" + std::to_string(baud);
    if (parity == kParityNone) d += " parity=n";
    if (parity == kParityOdd) d += " parity=o";
    if (parity == kParityEven) d += " parity=e";
    d += " data=" + std::to_string(dataBits);
    d += " stop=" + std::to_string(stopBits);
    return d;
}

namespace {

bool ParseNumber(std::string_view text, int32_t& out) {
    if (text.empty()) return false;
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be used up, so "8x" and "1.5" fail, as does a number too large for
    // int32_t; a minus sign is accepted.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = v;
    return true;
}

bool ParseParity(std::string_view text, int32_t& out) {
    if (text == "n") out = kParityNone;
    else if (text == "o") out = kParityOdd;
    else if (text == "e") out = kParityEven;
    else return false;
    return true;
}

bool ParseClause(std::string_view clause, LineSettings& s) {
    const size_t eq = clause.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view key = clause.substr(0, eq);
    const std::string_view value = clause.substr(eq + 1);
    if (key == "baud") return ParseNumber(value, s.baud);
    if (key == "parity") return ParseParity(value, s.parity);
    if (key == "data") return ParseNumber(value, s.dataBits);
    if (key == "stop") return ParseNumber(value, s.stopBits);
    return false;
}

}  // namespace

bool ParseLineDefinition(std::string_view definition, LineSettings& out) {
    // Works on a copy, so a bad clause late in the text leaves out untouched. Empty text succeeds
    // and changes nothing, and a repeated key keeps its last value.
    LineSettings s = out;
    size_t pos = 0;
    while (pos < definition.size()) {
        if (definition[pos] == ' ') {
            ++pos;
            continue;
        }
        size_t end = definition.find(' ', pos);
        if (end == std::string_view::npos) end = definition.size();
        if (!ParseClause(definition.substr(pos, end - pos), s)) return false;
        pos = end;
    }
    out = s;
    return true;
}

std::string NameLengthRefusal(std::string_view path, size_t limit) {
    // A name of exactly limit bytes still fits.
    if (path.size() <= limit) return {};
    return "The port name is " + std::to_string(path.size()) + " bytes long; this system opens names of at most " +
           std::to_string(limit) + " bytes.";
}

}  // namespace vx
