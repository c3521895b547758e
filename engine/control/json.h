#pragma once
// The little JSON the control channel speaks: one object per line. The
// parser takes what RFC 8259 allows, to a depth of 32, and says where it
// stopped; the writer quotes strings: UTF-8 stays as it is, any other byte
// (the board's text is bytes) is written \u00XX, so a reply is always
// well-formed UTF-8.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class JsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    JsonValue() = default;
    static JsonValue Bool(bool b);
    static JsonValue Number(double d);

    Kind Type() const { return kind_; }
    bool IsString() const { return kind_ == Kind::String; }
    bool IsNumber() const { return kind_ == Kind::Number; }
    bool IsBool() const { return kind_ == Kind::Bool; }
    bool IsObject() const { return kind_ == Kind::Object; }
    const std::string& Str() const { return string_; }
    double Num() const { return number_; }
    bool Truth() const { return bool_; }
    // An object's member; null when there is none (or this is no object).
    const JsonValue* Find(std::string_view key) const;
    const std::vector<JsonValue>& Items() const { return items_; }

private:
    friend class JsonParser;
    Kind kind_ = Kind::Null;
    bool bool_ = false;
    double number_ = 0;
    std::string string_;
    std::vector<JsonValue> items_;
    std::map<std::string, JsonValue, std::less<>> members_;
};

// The value in text, which must hold nothing else but blanks; on failure
// nothing, and error says what and at which byte.
std::optional<JsonValue> ParseJson(std::string_view text, std::string& error);

// s as a JSON string, quotes included.
std::string JsonQuote(std::string_view s);

// Builds one object, members in the order added.
class JsonObject {
public:
    JsonObject& Add(std::string_view key, std::string_view text);
    JsonObject& Add(std::string_view key, const char* text) { return Add(key, std::string_view(text)); }
    JsonObject& Add(std::string_view key, bool b);
    JsonObject& Add(std::string_view key, int64_t n);
    JsonObject& Add(std::string_view key, int n) { return Add(key, int64_t{n}); }
    JsonObject& Add(std::string_view key, double d);
    std::string Text() const { return body_ + "}"; }

private:
    void Key(std::string_view key);
    std::string body_ = "{";
};

// Bytes as base64 (RFC 4648, with padding), and back; nothing back when
// the text is not base64.
std::string Base64(std::string_view bytes);
std::optional<std::string> FromBase64(std::string_view text);

// Strings as a JSON array.
std::string JsonStringArray(const std::vector<std::string>& items);

}  // namespace vx
