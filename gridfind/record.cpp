/*
 * Turns a scan file and its run's options into four text fields, and later decides from a row file
 * whether those fields still describe the scan. The decision reads the old record out of the row,
 * then tests options, size, modification time and checksum in that order, so the file's bytes are
 * hashed only when the time alone differs. Both sides are compared as text, so a change in how a
 * field is written makes earlier rows stale.
 */
#include "record.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "summary.h"

namespace gridfind {

namespace {

// The fields of a row before its record: scan, status, message, seconds and gridfit's six.
constexpr std::size_t fieldsbeforerecord = 10;

// Empty fields are kept, since rowrecord relies on the exact count: "a<TAB><TAB>b" gives three
// fields, and an empty line gives one.
std::vector<std::string> fieldsof(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

}  // namespace

// The words come in a fixed order whatever order the user typed them in, so equal options give
// equal text; only the --with files keep their own order.
std::string resultoptions(const options& o) {
  std::string words;
  const auto add = [&words](const std::string& word) {
    words += (words.empty() ? "" : " ") + word;
  };
  if (!o.hint.empty()) add("-p " + o.hint);
  if (!o.threshold.empty()) add("--threshold " + o.threshold);
  if (o.invert) add("--invert");
  if (!o.channel.empty()) add("--channel " + o.channel);
  // Another set of channels, or another one to find the grid on, measures other columns.
  for (const std::string& file : o.with) add("--with " + file);
  if (o.gridon > 0) add("--gridon " + std::to_string(o.gridon));
  return words;
}

std::string checksumof(const std::string& path) {
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return "";
  const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> digest(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  bool ok = digest != nullptr && EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) == 1;
  std::vector<char> buffer(1 << 16);
  while (ok) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero is the end of the file; a negative count is a read error, which must not pass off a
      // partial digest as the file's.
      ok = n == 0;
      break;
    }
    ok = EVP_DigestUpdate(digest.get(), buffer.data(), static_cast<std::size_t>(n)) == 1;
  }
  ::close(in);
  std::array<unsigned char, EVP_MAX_MD_SIZE> sum{};
  unsigned int length = 0;
  if (!ok || EVP_DigestFinal_ex(digest.get(), sum.data(), &length) != 1) return "";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", sum[i]);
    hex += two;
  }
  return hex;
}

scanrecord recordof(const struct stat& s, std::string checksum, const options& o) {
  char modified[32];
  // The nanoseconds are padded to nine digits: 5 s and 42 ns give "5.000000042".
  std::snprintf(modified, sizeof modified, "%lld.%09ld", static_cast<long long>(s.st_mtim.tv_sec),
                s.st_mtim.tv_nsec);
  return {std::to_string(s.st_size), modified, std::move(checksum), resultoptions(o)};
}

std::optional<scanrecord> rowrecord(const std::string& row) {
  const std::vector<std::string> fields = fieldsof(firstline(row));
  // Ten fields and the record's four: a row of any count but 14 has no usable record.
  if (fields.size() != fieldsbeforerecord + 4) return std::nullopt;
  return scanrecord{fields[fieldsbeforerecord], fields[fieldsbeforerecord + 1],
                    fields[fieldsbeforerecord + 2], fields[fieldsbeforerecord + 3]};
}

std::string stale(const std::string& row, const std::string& scan, const options& o) {
  struct stat r;
  if (::stat(row.c_str(), &r) != 0 || !S_ISREG(r.st_mode)) return "has no row";
  const std::optional<scanrecord> had = rowrecord(row);
  struct stat s;
  const std::string changed = "changed since its row";
  if (!had || had->checksum.empty() || ::stat(scan.c_str(), &s) != 0) return changed;
  // rowrecord leaves the field escaped, so the new options are escaped before comparing.
  if (escaped(resultoptions(o)) != had->options) return "its row has other options";
  const scanrecord now = recordof(s, "", o);
  if (now.size != had->size) return changed;
  // A scan that cannot be read gives "", which differs from the non-empty recorded checksum and so
  // counts as changed.
  if (now.modified != had->modified && checksumof(scan) != had->checksum) return changed;
  return "";
}

}  // namespace gridfind
