#include "trainingset.h"

#include "chars.h"

namespace {

constexpr std::string_view separator = "----";
constexpr std::string_view columnkey = " 1:";
constexpr std::string_view rowkey = " 2:";

char* append(char* out, std::string_view s) {
  for (char c : s) *out++ = c;
  return out;
}

// Takes `key` and the whole number after it, up to `end` (or the end of the line), from the
// front of `line`.
bool readfeature(std::string_view& line, std::string_view key, std::string_view end,
                 std::int32_t& value) {
  if (line.substr(0, key.size()) != key) return false;
  line.remove_prefix(key.size());
  const std::size_t stop = end.empty() ? line.size() : line.find(end);
  if (stop == std::string_view::npos || !parseint32(line.substr(0, stop), value)) return false;
  line.remove_prefix(stop);
  return true;
}

}  // namespace

char* formatpoint(char* out, const trainingpoint& p) {
  *out++ = labelsign(p.label);
  *out++ = '1';
  out = append(out, columnkey);
  out = formatint(out, p.column);
  out = append(out, rowkey);
  out = formatint(out, p.row);
  *out++ = '\n';
  return out;
}

void writepoint(textout& out, const trainingpoint& p) {
  out.commit(formatpoint(out.claim(pointroom), p));
}

void appendpoint(std::string& text, const trainingpoint& p) {
  char line[pointroom];
  text.append(line, formatpoint(line, p));
}

void writeseparator(textout& out) {
  out.put(separator);
  out.put('\n');
}

bool isseparator(std::string_view line) {
  // Byte by byte: a call of memcmp per line cost more than the comparison.
  return line.size() >= separator.size() && line[0] == '-' && line[1] == '-' && line[2] == '-' &&
         line[3] == '-';
}

namespace {

// The bytes of an optional sign and decimal digits at the front of `s`.
std::size_t numberlength(std::string_view s) {
  std::size_t n = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
  while (n < s.size() && isdecimal(s[n])) ++n;
  return n;
}

}  // namespace

bool readpoint(std::string_view line, trainingpoint& p) {
  // The shape every writer gives, "+1 1:C 2:R" with C and R a sign and digits, without the
  // search for the row's key: a sign and digits hold no blank, so when the key follows them at
  // once, that is where the search would stop too. Any other line is read as it stands.
  if (line.size() > 5 && (line[0] == '+' || line[0] == '-') && line[1] == '1' && line[2] == ' ' &&
      line[3] == '1' && line[4] == ':') {
    const std::string_view rest = line.substr(5);
    const std::size_t stop = numberlength(rest);
    if (rest.size() >= stop + rowkey.size() && rest[stop] == ' ' && rest[stop + 1] == '2' &&
        rest[stop + 2] == ':') {
      trainingpoint read{line[0] == '+' ? pointlabel::plus : pointlabel::minus, 0, 0};
      if (!parseint32(rest.substr(0, stop), read.column) ||
          !parseint32(rest.substr(stop + rowkey.size()), read.row)) {
        return false;
      }
      p = read;
      return true;
    }
  }
  return readpointplain(line, p);
}

bool readpointplain(std::string_view line, trainingpoint& p) {
  trainingpoint read{};
  if (line.substr(0, 2) == "+1") {
    read.label = pointlabel::plus;
  } else if (line.substr(0, 2) == "-1") {
    read.label = pointlabel::minus;
  } else {
    return false;
  }
  line.remove_prefix(2);
  if (!readfeature(line, columnkey, rowkey, read.column) ||
      !readfeature(line, rowkey, {}, read.row)) {
    return false;
  }
  p = read;
  return true;
}
