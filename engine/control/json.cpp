/*
 * Turns JSON text into a tree of JsonValue and writes JSON text back, with Base64 beside it for
 * carrying raw bytes inside a string. ParseJson hands the text to a JsonParser, which walks it
 * once by recursive descent and gives either the whole tree or a reason with a byte position. The
 * writing side builds no tree: JsonObject appends members straight to its text in the order of the
 * Add calls, with keys and strings going through JsonQuote. Parsing is strict: repeated member
 * names, lone surrogates and text after the value are refused.
 */
#include "control/json.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdio>

namespace vx {

JsonValue JsonValue::Bool(bool b) {
    JsonValue v;
    v.kind_ = Kind::Bool;
    v.bool_ = b;
    return v;
}

JsonValue JsonValue::Number(double d) {
    JsonValue v;
    v.kind_ = Kind::Number;
    v.number_ = d;
    return v;
}

// Gives nullptr both when this value is not an object and when the key is absent, so a caller may
// ask without testing the kind first. The pointer leads into this value's own members and lasts no
// longer than they do.
const JsonValue* JsonValue::Find(std::string_view key) const {
    if (kind_ != Kind::Object) return nullptr;
    const auto it = members_.find(key);
    return it == members_.end() ? nullptr : &it->second;
}

// All methods share the cursor at_. Each one that succeeds leaves it just behind what it read;
// each one that fails returns false with why_ set, and the callers pass that straight up. A value
// filled in part before a failure is dropped in Whole.
class JsonParser {
public:
    explicit JsonParser(std::string_view text) : s_(text) {}

    // Positions in the error count from 1. For "1 2" the value ends after the first digit, Blanks
    // moves at_ to 2, and the error names byte 3.
    std::optional<JsonValue> Whole(std::string& error) {
        JsonValue v;
        if (!Value(v, 0)) {
            error = why_ + " at byte " + std::to_string(at_ + 1);
            return std::nullopt;
        }
        Blanks();
        if (at_ != s_.size()) {
            error = "text after the value at byte " + std::to_string(at_ + 1);
            return std::nullopt;
        }
        return v;
    }

private:
    // Bounds the recursion of Value, Object and Array, so that input made of brackets cannot
    // exhaust the stack. The outermost value has depth 0: a value inside 32 containers is read,
    // one inside 33 is refused.
    static constexpr int kMaxDepth = 32;

    bool Fail(std::string why) {
        why_ = std::move(why);
        return false;
    }
    void Blanks() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r' || s_[at_] == '\n')) ++at_;
    }
    // substr clips at the end of the text, so a cut word such as "tru" simply compares unequal.
    // What follows the word is not looked at here: in "truex" the x is refused by whoever reads
    // on.
    bool Word(std::string_view w) {
        if (s_.substr(at_, w.size()) != w) return Fail("unknown word");
        at_ += w.size();
        return true;
    }

    // The first byte that is not blank decides the kind and is not consumed here; Object, Array
    // and String step over their opening byte themselves. They also add to what v already holds,
    // so v must come in freshly made.
    bool Value(JsonValue& v, int depth) {
        if (depth > kMaxDepth) return Fail("nested too deep");
        Blanks();
        if (at_ >= s_.size()) return Fail("a value is missing");
        const char c = s_[at_];
        switch (c) {
            case '{': return Object(v, depth);
            case '[': return Array(v, depth);
            case '"': v.kind_ = JsonValue::Kind::String; return String(v.string_);
            case 't': v = JsonValue::Bool(true); return Word("true");
            case 'f': v = JsonValue::Bool(false); return Word("false");
            case 'n': v = JsonValue(); return Word("null");
            default: return NumberValue(v);
        }
    }

    bool Object(JsonValue& v, int depth) {
        v.kind_ = JsonValue::Kind::Object;
        ++at_;
        Blanks();
        // The empty object is settled before the loop, because inside it a name is required. That
        // is why {"a":1,} fails: after the comma the loop wants a quote and finds the brace.
        if (at_ < s_.size() && s_[at_] == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            Blanks();
            if (at_ >= s_.size() || s_[at_] != '"') return Fail("a member name is missing");
            std::string key;
            if (!String(key)) return false;
            Blanks();
            if (at_ >= s_.size() || s_[at_] != ':') return Fail("':' is missing");
            ++at_;
            JsonValue member;
            if (!Value(member, depth + 1)) return false;
            // Refused rather than letting the first or the last one win. The test runs after the
            // member's value was read, so the reported position lies behind that value.
            if (v.members_.count(key) != 0) return Fail("member \"" + key + "\" twice");
            v.members_.emplace(std::move(key), std::move(member));
            Blanks();
            if (at_ < s_.size() && s_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < s_.size() && s_[at_] == '}') {
                ++at_;
                return true;
            }
            return Fail("',' or '}' is missing");
        }
    }

    bool Array(JsonValue& v, int depth) {
        v.kind_ = JsonValue::Kind::Array;
        ++at_;
        Blanks();
        // As with objects, only an array that is empty from the start may close here. In [1,] the
        // bracket after the comma reaches Value, which finds no number there and answers "not a
        // value".
        if (at_ < s_.size() && s_[at_] == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            JsonValue item;
            if (!Value(item, depth + 1)) return false;
            v.items_.push_back(std::move(item));
            Blanks();
            if (at_ < s_.size() && s_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < s_.size() && s_[at_] == ']') {
                ++at_;
                return true;
            }
            return Fail("',' or ']' is missing");
        }
    }

    // Expects a code point up to 0x10FFFF that is no surrogate; String sees to both. For example
    // 0x20AC takes the three-byte branch and gives E2 82 AC.
    static void PutUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    bool Hex4(uint32_t& cp) {
        // Tested once for all four digits, so the loop can read without looking at the end again.
        if (at_ + 4 > s_.size()) return Fail("a \\u escape is cut short");
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = s_[at_++];
            cp <<= 4;
            if (h >= '0' && h <= '9') cp |= static_cast<uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') cp |= static_cast<uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') cp |= static_cast<uint32_t>(h - 'A' + 10);
            else return Fail("a bad \\u escape");
        }
        return true;
    }

    // Starts on the opening quote and appends to out up to the closing one. Bytes from 0x80 up are
    // copied as they stand, without a check that they form UTF-8.
    bool String(std::string& out) {
        ++at_;
        for (;;) {
            if (at_ >= s_.size()) return Fail("a string is not closed");
            // Unsigned, since with a signed char the bytes from 0x80 up would be negative and fall
            // under the control byte test below.
            const auto c = static_cast<unsigned char>(s_[at_++]);
            if (c == '"') return true;
            if (c < 0x20) return Fail("a control byte inside a string");
            if (c != '\\') {
                out.push_back(static_cast<char>(c));
                continue;
            }
            if (at_ >= s_.size()) return Fail("a string is not closed");
            const char e = s_[at_++];
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    uint32_t cp;
                    if (!Hex4(cp)) return false;
                    if (cp >= 0xD800 && cp < 0xDC00) {
                        uint32_t low;
                        if (s_.substr(at_, 2) != "\\u") return Fail("a lone surrogate");
                        at_ += 2;
                        if (!Hex4(low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) return Fail("a lone surrogate");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return Fail("a lone surrogate");
                    }
                    PutUtf8(out, cp);
                    break;
                }
                default: return Fail("an unknown escape");
            }
        }
    }

    // Whatever starts no other kind of value ends up here, hence the "not a value" answer. The
    // JSON grammar is checked by hand first, because from_chars alone would also take forms JSON
    // forbids, such as "inf", "01" or "1.".
    bool NumberValue(JsonValue& v) {
        const size_t start = at_;
        if (at_ < s_.size() && s_[at_] == '-') ++at_;
        const size_t digits = at_;
        while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
        if (at_ == digits) return Fail("not a value");
        // A zero may only stand alone before the point or exponent: 0 and 0.5 pass, 01 does not.
        if (s_[digits] == '0' && at_ - digits > 1) return Fail("a number with a leading zero");
        if (at_ < s_.size() && s_[at_] == '.') {
            const size_t frac = ++at_;
            while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
            if (at_ == frac) return Fail("a number without digits after '.'");
        }
        if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
            ++at_;
            if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
            const size_t exp = at_;
            while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
            if (at_ == exp) return Fail("a number without an exponent");
        }
        double d = 0;
        const auto r = std::from_chars(s_.data() + start, s_.data() + at_, d);
        // The form is right by now, but the size may not be: 1e999 fits no double and is refused
        // instead of becoming infinity.
        if (r.ec != std::errc() || !std::isfinite(d)) return Fail("a number out of range");
        v = JsonValue::Number(d);
        return true;
    }

    std::string_view s_;
    size_t at_ = 0;
    std::string why_;
};

std::optional<JsonValue> ParseJson(std::string_view text, std::string& error) { return JsonParser(text).Whole(error); }

namespace {
// The length of the well-formed UTF-8 sequence at s[i], 0 when there is none.
size_t Utf8Length(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    // Must come before the reads below, which rely on all n bytes lying inside s.
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90))
        return 0;  // overlong, a surrogate, beyond U+10FFFF
    return n;
}
}  // namespace

std::string JsonQuote(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size(); ++i) {
        const char ch = s[i];
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            if (const size_t n = Utf8Length(s, i)) {
                out.append(s.substr(i, n));
                // The loop's own ++i adds the last step.
                i += n - 1;
                continue;
            }
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\u%04x", c);
                    out += hex;
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
    return out;
}

void JsonObject::Key(std::string_view key) {
    // A body_ of more than one byte already holds a member, so a comma has to come first. Repeated
    // keys are not noticed here.
    if (body_.size() > 1) body_.push_back(',');
    body_ += JsonQuote(key);
    body_.push_back(':');
}

JsonObject& JsonObject::Add(std::string_view key, std::string_view text) {
    Key(key);
    body_ += JsonQuote(text);
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, bool b) {
    Key(key);
    body_ += b ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, int64_t n) {
    Key(key);
    body_ += std::to_string(n);
    return *this;
}

JsonObject& JsonObject::Add(std::string_view key, double d) {
    Key(key);
    char buf[32];
    // Rounded to three decimals: 12.34567 is written as 12.346.
    std::snprintf(buf, sizeof buf, "%.3f", d);
    body_ += buf;
    return *this;
}

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

// Each group of up to three bytes becomes four characters, a short last group being filled with
// zero bits and "=". "Hi" gives v = 0x486900 and so "SGk=".
std::string Base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = 0;
        // Without the unsigned cast a byte from 0x80 up would be sign-extended and overwrite the
        // bytes already in v.
        for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // n bytes need n + 1 characters; the places after those are padding.
        for (size_t k = 0; k < 4; ++k) out.push_back(k <= n ? kBase64[(v >> (18 - 6 * k)) & 63] : '=');
    }
    return out;
}

// Strict: blanks and line breaks are refused, and the padding must be present. Empty text is valid
// and gives an empty string, which differs from nullopt.
std::optional<std::string> FromBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t v = 0;
        int pad = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            const char* at = c == '=' ? nullptr : std::strchr(kBase64, c);
            // Padding counts only in the last two places of the last group. Once pad is set, any
            // other character fails in the next branch, so "SG=k" is refused.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++pad;
            } else if (!at || c == '\0' || pad) {
                return std::nullopt;
            }
            v = v << 6 | (at ? static_cast<uint32_t>(at - kBase64) : 0u);
        }
        // Each "=" stands for one byte less: "SGk=" has pad 1 and gives the two bytes of "Hi".
        for (int k = 0; k < 3 - pad; ++k) out.push_back(static_cast<char>((v >> (16 - 8 * k)) & 0xFF));
    }
    return out;
}

std::string JsonStringArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i != 0) out.push_back(',');
        out += JsonQuote(items[i]);
    }
    return out + "]";
}

}  // namespace vx
