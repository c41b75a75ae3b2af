#include "report.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <vector>

#include "batch.h"

namespace gridfind {

namespace {

// A scan's row of the summary, its fields by the header's names.
using fields = std::map<std::string, std::string>;

// The files of a scan's folder that the page links to when they exist, in this order.
constexpr const char* scanfiles[] = {"grid.png",  "failed.png",   "grid.txt",  "grid.json",
                                     "spots.tsv", "grid-svm.txt", "sizes.png", "gridfind.log"};

// The figures of gridfit's row that the page shows, each with its column's heading.
struct figure {
  const char* field;
  const char* heading;
};
constexpr figure figures[] = {{"rowperiod", "row period"}, {"columnperiod", "column period"},
                              {"rotation", "rotation"},    {"lines", "lines"},
                              {"residual", "residual"},    {"warnings", "warnings"},
                              {"seconds", "seconds"}};

// How a scan's run ended, as the page tells it: the word shown, its class and its place when
// the rows are sorted by status (failures first).
struct outcome {
  const char* word;
  const char* kind;
  char order;
};

outcome outcomeof(const std::string& status) {
  if (status == "0") return {"grid", "found", '2'};
  if (status.empty()) return {"not run", "notrun", '1'};
  return {"failed", "failed", '0'};
}

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = line.find(separator, start)) != std::string::npos; start = end + 1) {
    parts.push_back(line.substr(start, end - start));
  }
  parts.push_back(line.substr(start));
  return parts;
}

// The rows of the table, each by the header's names; a row shorter than the header has its
// missing fields empty.
std::vector<fields> rowsof(const std::string& summary) {
  std::istringstream lines(summary);
  std::string line;
  std::getline(lines, line);
  const std::vector<std::string> names = split(line, '\t');
  std::vector<fields> rows;
  while (std::getline(lines, line)) {
    const std::vector<std::string> values = split(line, '\t');
    fields row;
    for (std::size_t i = 0; i < names.size(); ++i) {
      row[names[i]] = i < values.size() ? unescaped(values[i]) : "";
    }
    rows.push_back(row);
  }
  return rows;
}

// A field of a row; "" where the table has no such column.
std::string field(const fields& row, const char* name) {
  const auto value = row.find(name);
  return value != row.end() ? value->second : "";
}

bool exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

const char* const style = R"(<style>
body { font: 14px/1.4 "DejaVu Sans", sans-serif; margin: 1em 2em; color: #222; }
h1 { font-size: 1.4em; }
table { border-collapse: collapse; width: 100%; }
th, td { border-bottom: 1px solid #ccc; padding: 4px 8px; text-align: left; vertical-align: top; }
th { background: #eee; cursor: pointer; user-select: none; position: sticky; top: 0; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
tr.failed { background: #fde8e8; }
tr.notrun { background: #fff5d6; }
.status { font-weight: bold; }
tr.failed .status { color: #b00020; }
tr.found .status { color: #1b7a2e; }
img { max-width: 160px; max-height: 120px; display: block; }
.files { font-size: 0.85em; max-width: 24em; }
.files a { margin-right: 0.5em; white-space: nowrap; }
#shown { margin-left: 2em; color: #555; }
h2 { font-size: 1.15em; margin-top: 2em; }
#notscans { width: auto; }
#notscans th { cursor: auto; position: static; }
#notscans td:first-child { font-family: "DejaVu Sans Mono", monospace; }
</style>
)";

// Sorting by a column (a click on its heading; again for the other way) and filtering by text
// and by failure. A cell's data-key, where it has one, is what it sorts by; numbers sort as
// numbers.
const char* const script = R"(<script>
"use strict";
(function () {
  const body = document.querySelector("#scans tbody");
  const filter = document.getElementById("filter");
  const failedonly = document.getElementById("failedonly");
  const shown = document.getElementById("shown");
  const rows = Array.from(body.rows);
  function key(row, column) {
    const cell = row.cells[column];
    return cell.dataset.key !== undefined ? cell.dataset.key : cell.textContent.trim();
  }
  function compare(a, b) {
    const x = Number(a), y = Number(b);
    if (a !== "" && b !== "" && !isNaN(x) && !isNaN(y)) return x - y;
    if (a === b) return 0;
    return a < b ? -1 : 1;
  }
  function sortby(column, down) {
    const sorted = rows.slice().sort(function (a, b) {
      const c = compare(key(a, column), key(b, column));
      return down ? -c : c;
    });
    sorted.forEach(function (row) { body.appendChild(row); });
  }
  function apply() {
    const text = filter.value.toLowerCase();
    let count = 0;
    rows.forEach(function (row) {
      const show = (!failedonly.checked || row.classList.contains("failed")) &&
          row.textContent.toLowerCase().includes(text);
      row.hidden = !show;
      if (show) ++count;
    });
    shown.textContent = count + " of " + rows.length + " shown";
  }
  document.querySelectorAll("#scans th").forEach(function (heading, column) {
    heading.addEventListener("click", function () {
      const down = heading.dataset.sorted === "up";
      document.querySelectorAll("#scans th").forEach(function (h) { delete h.dataset.sorted; });
      heading.dataset.sorted = down ? "down" : "up";
      sortby(column, down);
    });
  });
  filter.addEventListener("input", apply);
  failedonly.addEventListener("change", apply);
  apply();
})();
</script>
)";

// A scan's row of the page.
std::string rowhtml(const std::string& root, const fields& row) {
  const std::string scan = field(row, "scan");
  const std::string folder = scanname(scan);
  const std::string url = urlsegment(folder) + "/";
  const std::string where = root + "/" + folder + "/";
  const outcome end = outcomeof(field(row, "status"));
  std::string html = std::string("<tr class=\"") + end.kind + "\">";
  const char* picture = end.order == '2' ? "grid.png" : "failed.png";
  html += "<td>";
  if (exists(where + picture)) {
    html += "<a href=\"" + url + picture + "\"><img src=\"" + url + picture + "\" alt=\"" +
            picture + " of " + htmltext(scan) + "\"></a>";
  }
  // The scan's name, sorted by, with the links to its files below it.
  html += "</td><td data-key=\"" + htmltext(scan) + "\"><a href=\"" + url + "\">" + htmltext(scan) +
          "</a><div class=\"files\">";
  for (const char* file : scanfiles) {
    if (exists(where + file)) html += "<a href=\"" + url + file + "\">" + file + "</a> ";
  }
  html += std::string("</div></td><td class=\"status\" data-key=\"") + end.order + "\">" +
          end.word + "</td>";
  html += "<td>" + htmltext(field(row, "message")) + "</td>";
  for (const figure& f : figures) {
    html += "<td class=\"number\">" + htmltext(field(row, f.field)) + "</td>";
  }
  return html + "</tr>\n";
}

// The page's counts: the scans by how their runs ended, and the files not taken for scans.
std::string countsline(std::size_t scans, std::size_t found, std::size_t failed,
                       std::size_t others) {
  std::string line = std::to_string(scans) + (scans == 1 ? " scan: " : " scans: ") +
                     std::to_string(found) + " with a grid, " + std::to_string(failed) +
                     " without, " + std::to_string(scans - found - failed) + " not run";
  if (others == 0) return line;
  return line + "; " + std::to_string(others) +
         (others == 1 ? " file not taken for a scan" : " files not taken for scans") + ", below";
}

// The section of the files that the batch did not take for scans, from the table `notscans`
// (its header, then "file<TAB>reason" rows); nothing when there are none.
std::string notscanshtml(const std::string& notscans) {
  const std::vector<fields> rows = rowsof(notscans);
  if (rows.empty()) return "";
  std::string html =
      "<h2>Files not taken for scans</h2>\n<table id=\"notscans\">\n<thead><tr><th>file</th>"
      "<th>why</th></tr></thead>\n<tbody>\n";
  for (const fields& row : rows) {
    html += "<tr><td>" + htmltext(field(row, "file")) + "</td><td>" +
            htmltext(field(row, "reason")) + "</td></tr>\n";
  }
  return html + "</tbody>\n</table>\n";
}

}  // namespace

std::string unescaped(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      text += field[i];
      continue;
    }
    const char next = field[++i];
    text += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return text;
}

std::string htmltext(const std::string& text) {
  std::string html;
  for (const char c : text) {
    switch (c) {
      case '&':
        html += "&amp;";
        break;
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '"':
        html += "&quot;";
        break;
      case '\'':
        html += "&#39;";
        break;
      default:
        html += c;
    }
  }
  return html;
}

std::string urlsegment(const std::string& name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string url;
  for (const char c : name) {
    const unsigned char b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                       b == '-' || b == '.' || b == '_' || b == '~';
    if (plain) {
      url += c;
    } else {
      url += '%';
      url += hex[b >> 4];
      url += hex[b & 15];
    }
  }
  return url;
}

std::string batchreport(const std::string& root, const std::string& summary,
                        const std::string& notscans) {
  std::vector<fields> rows = rowsof(summary);
  std::stable_sort(rows.begin(), rows.end(), [](const fields& a, const fields& b) {
    return outcomeof(field(a, "status")).order < outcomeof(field(b, "status")).order;
  });
  std::size_t found = 0, failed = 0;
  for (const fields& row : rows) {
    const char order = outcomeof(field(row, "status")).order;
    found += order == '2';
    failed += order == '0';
  }
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      // Nothing but the pictures beside the page: no network, whatever a name holds.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src "
      "'self'; style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n<title>gridfind batch " +
      htmltext(root) + "</title>\n" + style + "</head>\n<body>\n<h1>gridfind batch <code>" +
      htmltext(root) + "</code></h1>\n<p id=\"counts\">" +
      countsline(rows.size(), found, failed, rowsof(notscans).size()) + "</p>\n" +
      "<p><label>filter <input id=\"filter\" type=\"search\"></label> <label><input "
      "id=\"failedonly\" type=\"checkbox\"> failed only</label> <span id=\"shown\"></span></p>\n"
      "<table id=\"scans\">\n<thead><tr><th>picture</th><th>scan</th><th>status</th>"
      "<th>reason</th>";
  for (const figure& f : figures) html += std::string("<th>") + f.heading + "</th>";
  html += "</tr></thead>\n<tbody>\n";
  for (const fields& row : rows) html += rowhtml(root, row);
  return html + "</tbody>\n</table>\n" + notscanshtml(notscans) + script + "</body>\n</html>\n";
}

}  // namespace gridfind
