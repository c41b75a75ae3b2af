#pragma once
// The batch report, ROOT/index.html: one page that shows every scan of a batch at a glance, from
// the batch's summary table and the files that each scan's folder holds.

#include <string>

namespace gridfind {

// A field of the summary table as it was before summary.h's escaping.
std::string unescaped(const std::string& field);

// Text that HTML shows as it is, in an element or a quoted attribute.
std::string htmltext(const std::string& text);

// A name as one segment of a relative URL: every byte but letters, digits and "-._~" as %XX.
std::string urlsegment(const std::string& name);

// The page of the summary table `summary` (its header, then one row per scan) of the batch in
// `root`: a row per scan with its picture's thumbnail, status, reason, figures and links to the
// files its folder holds (those that exist), the failed scans first; then the files of the
// table `notscans` (a header, then "file<TAB>reason" rows), which the batch did not take for
// scans, with why. Self-contained: its style and its script (sorting by a column, filtering)
// are in the page, and it loads nothing but the scans' pictures beside it.
std::string batchreport(const std::string& root, const std::string& summary,
                        const std::string& notscans);

}  // namespace gridfind
