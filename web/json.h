// JSON out of the module, the fragment's percent-encoding, and the
// description of the table the page builds its controls from.
#ifndef Q32WEB_JSON_H
#define Q32WEB_JSON_H

#include <cstdint>
#include <string>

namespace q32web {

// A JSON text written in order: Open, Key before each member of an object,
// the values, Close.  Commas go in by themselves.
class Json {
  public:
    Json &Open(char bracket);
    Json &Close(char bracket);
    Json &Key(const std::string &key);
    Json &String(const std::string &value);
    Json &Int(int64_t value);
    Json &Bool(bool value);
    const std::string &Text() const { return text_; }

  private:
    void Comma();
    std::string text_;
    bool first_ = true; // no value yet in the innermost bracket
};

// Percent-decoding as URLSearchParams decodes ('+' is a space; a '%' that
// starts no escape stays), and the encoding the page writes (letters,
// digits and "-._~:,/" as they are).
std::string Unescape(const std::string &text);
std::string Escape(const std::string &text);

// The table of the fourteen fields (option, field name, label, range,
// default, meaning), the names of the noise types, patterns and palettes,
// the shipped presets and the page's limits.
std::string DescribeJson();

} // namespace q32web

#endif
