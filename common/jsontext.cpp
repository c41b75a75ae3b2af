/*
 * Quotes strings for JSON and splices a new last member into a finished report by text matching,
 * without parsing; the value goes in verbatim, so it must already be JSON.
 */
#include "jsontext.h"

#include <cstdio>

std::string jsonstring(std::string_view s) {
  std::string quoted = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      quoted += escape;
    } else {
      // Bytes from 0x80 up also land here, compared as unsigned above, so UTF-8 passes unchanged.
      quoted += c;
    }
  }
  return quoted + '"';
}

void putjsonstring(textout& out, std::string_view s) {
  out.put(jsonstring(s));
}

bool addmember(std::string& text, std::string_view name, std::string_view value, std::string& why) {
  const std::string_view end = "\n}\n";
  if (text.size() < end.size() + 1 || text[0] != '{' ||
      text.compare(text.size() - end.size(), end.size(), end) != 0) {
    why = "not a report: no object ending in }";
    return false;
  }
  // The line break and exactly two spaces match top-level members, not ones indented deeper.
  const std::string line = "\n  " + jsonstring(name) + ": ";
  if (text.find(line) != std::string::npos) {
    why = "already holds " + jsonstring(name);
    return false;
  }
  // The members are separated by a comma at the end of the last one's line.
  text.insert(text.size() - end.size(), "," + line + std::string(value));
  return true;
}
