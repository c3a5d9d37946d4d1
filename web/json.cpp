/*
 * Builds JSON by appending to one string, with a single flag deciding where commas go, so calls
 * must come in document order and nothing checks that brackets match. The percent coders convert
 * between fragment text and plain bytes. The description at the end runs the writer over the
 * parameter table, the name lists, the shipped presets and the page's limits.
 */
#include "json.h"

#include "q32names.h"
#include "q32params.h"
#include "record.h"

namespace q32web {

void Json::Comma() {
    if (!first_)
        text_ += ',';
    first_ = false;
}

Json &Json::Open(char bracket) {
    Comma();
    text_ += bracket;
    first_ = true;
    return *this;
}

Json &Json::Close(char bracket) {
    text_ += bracket;
    // The closed bracket is itself a value of the one around it, so whatever follows there needs a
    // comma; this is why one flag is enough without a stack.
    first_ = false;
    return *this;
}

Json &Json::Key(const std::string &key) {
    String(key);
    text_ += ':';
    // Keeps the value after the colon from getting a comma; writing that value clears the flag
    // again for the next key.
    first_ = true;
    return *this;
}

Json &Json::String(const std::string &value) {
    static const char kHex[] = "0123456789abcdef";
    Comma();
    text_ += '"';
    for (unsigned char c : value) {
        if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += char(c);
        } else if (c < 0x20) {
            text_ += "\\u00";
            text_ += kHex[c >> 4];
            text_ += kHex[c & 15];
        } else {
            text_ += char(c);
        }
    }
    text_ += '"';
    return *this;
}

Json &Json::Int(int64_t value) {
    Comma();
    text_ += std::to_string(value);
    return *this;
}

Json &Json::Bool(bool value) {
    Comma();
    text_ += value ? "true" : "false";
    return *this;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string Unescape(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a '%' among the last two characters is kept as
        // it is.
        const int hi = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (text[i] == '%' && hi >= 0 && lo >= 0) {
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

std::string Escape(const std::string &text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Works on bytes, so a UTF-8 "é" becomes %C3%A9. A '+' becomes %2B, which keeps Unescape from
    // reading it as a space.
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string("-._~:,/").find(char(c)) != std::string::npos) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string DescribeJson() {
    Json j;
    j.Open('{').Key("version").String(Q32TXTUR_VERSION_STRING);
    j.Key("params").Open('[');
    const q32::ParamInfo *const *params = q32preset::ParamsInRecordOrder();
    for (size_t i = 0; i < q32::kParamCount; ++i) {
        const q32::ParamInfo &p = *params[i];
        j.Open('{').Key("option").String(p.option).Key("name").String(p.name);
        // Label and meaning may be null in the table; a std::string cannot be made from null, so
        // they become empty strings.
        j.Key("label").String(p.label ? p.label : "");
        j.Key("min").Int(p.min).Key("max").Int(p.max).Key("default").Int(p.defaultValue);
        j.Key("meaning").String(p.meaning ? p.meaning : "").Close('}');
    }
    j.Close(']');
    j.Key("noise").Open('[');
    for (const char *name : q32::kNoiseNames)
        j.String(name);
    j.Close(']').Key("patterns").Open('[');
    for (const char *name : q32::kPatternNames)
        j.String(name);
    j.Close(']').Key("palettes").Open('[');
    for (const char *name : q32::kPaletteNames)
        j.String(name);
    j.Close(']').Key("defaultPalette").Int(q32preset::DefaultPreset().palette);
    j.Key("presets").Open('[');
    for (int i = 0; i < kShippedPresetCount; ++i)
        j.String(kShippedPresets[i].name);
    j.Close(']');
    j.Key("limits").Open('{').Key("maxSide").Int(kMaxSide).Key("maxPixels").Int(kMaxPixels);
    j.Key("maxSeed").Int(q32preset::kMaxSeed).Key("defaultSide").Int(kDefaultSide).Close('}');
    j.Close('}');
    return j.Text();
}

} // namespace q32web
