#include "steps.h"

#include <string_view>

namespace gridfind {

namespace {

const char* const picture[] = {"gridshow",           "--spots",   "{w}spots.tsv",   "--clutter",
                               "{w}clutter.tsv",     "--lattice", "{w}lattice.txt", "--summary",
                               "{w}gridfit-row.tsv", "--name",    "{name}",         "--legend",
                               "{channel}",          "--curves",  "{w}curves.txt"};

std::vector<const char*> gridshow(std::vector<const char*> more) {
  std::vector<const char*> words(std::begin(picture), std::end(picture));
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

}  // namespace

// One literal table of every step, long by design: the chain reads as its list of calls.
const std::vector<step>& chain() {
  static const std::vector<step> steps = {
      // A slide of several channels: the grid is found on their sum, or on the one channel
      // --gridon names, drawn out of its file.
      {"channelsum",
       "channelsum: the image of the slide's channels that the grid is found on",
       how::run,
       when::summed,
       {{{"channelsum", "{channel}", "{sumof}", "{scan}"}, "channelsum"}}},
      {"invert",
       nullptr,
       how::run,
       when::inverted,
       {{{"spotmask", "--invert", "--threshold", "0", "--binary", "{channel}", "--name", "{given}",
          "--", "{shown}", "{scan}"},
         "invert"}}},
      // gridfit runs in the work folder, so that grid.json names the spot table as it lies
      // beside it. Images that only the chain's own programs read go as binary PGM, which
      // costs no text to write and to read. Every program that reads the scan's copy in the
      // work folder names it in its messages as the user gave it.
      {"spotmask-gridfit",
       "spotmask: setting the background to 0\n"
       "gridfit: the lattice of the spot centres and the grid lines",
       how::fit,
       when::always,
       {{{"spotmask", "{mask}", "--binary", "{channel}", "--name", "{given}", "--", "{scan}", "-"},
         "spotmask"},
        {{"gridfit",    "{hint}",     "{channel}",   "--summary", "gridfit-row.tsv", "--curves",
          "curves.txt", "--blocks",   "blocks.txt",  "--found",   "found.txt",       "--reason",
          "reason.txt", "--clutter",  "clutter.tsv", "--name",    "{given}",         "{measure}",
          "--",         "{scanname}", "-",           "grid.txt",  "spots.tsv",       "lattice.txt"},
         "gridfit",
         nullptr,
         nullptr,
         true}}},
      // The toolkit's own chain on the scan in the normalised frame of its lattice, as the
      // reference; the normalised scan is only masked, so it streams into spotmask.
      {"gridwarp-resample-spotmask",
       "gridwarp: the scan turned and scaled so that its spot lattice is axis-parallel, its spots "
       "round",
       how::run,
       when::always,
       {{{"gridwarp", "resample", "--binary", "{channel}", "--name", "{given}", "{scan}",
          "{w}lattice.txt", "-"},
         "gridwarp-resample"},
        {{"spotmask", "{mask}", "--", "-", "{w}normal-masked.pgm"}, "spotmask-normal"}}},
      {"framegrid",
       nullptr,
       how::run,
       when::always,
       {{{"framegrid", "{w}lattice.txt"}, "framegrid", nullptr, "plotargs.txt"}}},
      // pitchfold checks the lattice's periods on a central window of the normalised scan:
      // the whole scan would cost many times the rest of the chain and prove no more.
      {"cropcentre",
       nullptr,
       how::run,
       when::always,
       {{{"cropcentre", checkperiods, "{plot0}", "{plot2}", "{w}normal-masked.pgm",
          "{w}fold-window.pgm"},
         "cropcentre"}}},
      // pitchfold takes one hint for both axes: one run for each when the periods differ. The
      // rough grid comes from the lattice, so the folds run beside every later step.
      {"pitchfold-rows",
       "pitchfold: the periods of the normalised scan's central window, around the lattice's",
       how::begin,
       when::always,
       {{{"pitchfold", "{w}fold-window.pgm", "{w}fold", "{plot2}"},
         "pitchfold-rows",
         nullptr,
         "periods-rows.txt"}}},
      {"pitchfold-columns",
       nullptr,
       how::begin,
       when::periodsdiffer,
       {{{"pitchfold", "{w}fold-window.pgm", "{w}fold", "{plot0}"},
         "pitchfold-columns",
         nullptr,
         "periods-columns.txt"}}},
      {"spotbox-all",
       "spotbox and sizefit: the spots of the normalised scan and their sizes",
       how::run,
       when::always,
       {{{"spotbox", "{w}normal-masked.pgm", "{kept}boxes-all.pgm", "{w}groups-all.txt",
          "-nolimits"},
         "spotbox-all"}}},
      {"sizefit",
       nullptr,
       how::run,
       when::always,
       {{{"sizefit"}, "sizefit", "groups-all.txt", "sizes.txt"}}},
      {"sizelimits",
       nullptr,
       how::run,
       when::always,
       {{{"sizelimits", "{w}sizes.txt", "{w}lattice.txt"},
         "sizelimits",
         nullptr,
         "sizelimits.txt"}}},
      // gnuplot reads the report without its summary line; it runs in the work folder on names
      // of its own, so that no name the user chose reaches it.
      {"sizedata",
       nullptr,
       how::run,
       when::gnuplot,
       {{{"tail", "-n", "+2", "{w}sizes.txt"}, "sizedata", nullptr, "sizes.dat", false, true}}},
      {"gnuplot",
       nullptr,
       how::begin,
       when::gnuplot,
       {{{"gnuplot", "-c", "{sizeplot}", "sizes.dat", "sizes.png", "{limits}"},
         "gnuplot",
         nullptr,
         nullptr,
         true,
         true}}},
      {"spotbox",
       nullptr,
       how::run,
       when::always,
       {{{"spotbox", "{w}normal-masked.pgm", "{kept}boxes.pgm", "{w}groups.txt", "{limits}"},
         "spotbox"}}},
      {"latticeplot",
       "latticeplot, setbands and setcut: a training set for each rough line",
       how::run,
       when::always,
       {{{"latticeplot", "{plot}"}, "latticeplot", nullptr, "lines.txt"}}},
      {"setbands-setcut",
       nullptr,
       how::run,
       when::always,
       {{{"setbands", "{w}groups.txt", "{w}lines.txt"}, "setbands"},
        {{"setcut", "{w}sets"}, "setcut"}}},
      {"gridtrain",
       "gridtrain: LIBSVM's line of each training set",
       how::run,
       when::always,
       {{{"gridtrain", "{w}lines.txt", "{w}sets", "{w}normal-masked.pgm",
          "{w}grid-svm-normal.txt"}}}},
      {"gridwarp-back",
       nullptr,
       how::run,
       when::always,
       {{{"gridwarp", "back", "{w}lattice.txt", "{w}grid-svm-normal.txt"},
         "gridwarp-back",
         nullptr,
         "grid-svm.txt"}}},
      // The comparison checks pitchfold's periods too, so the folds must have ended.
      {"pitchfold-rows", nullptr, how::finish, when::always, {}},
      {"pitchfold-columns", nullptr, how::finish, when::periodsdiffer, {}},
      {"gridcompare",
       "gridcompare: the chain's lines against gridfit's",
       how::run,
       when::always,
       {{{"gridcompare", "--grid-name", "the chain", "--reference-name", "gridfit", "--report",
          "grid.json", "--summary", "gridfit-row.tsv", "--row-periods", "periods-rows.txt",
          "--column-periods", "{columnperiods}", "--curves", "curves.txt", "lattice.txt",
          "grid-svm.txt", "grid.txt", "disagreements.txt"},
         nullptr,
         nullptr,
         nullptr,
         true}},
       "cannot compare the chain's lines with gridfit's"},
      // The picture is drawn once, when the comparison has told whether it must show the chain's
      // lines too: drawing it beside the chain and again would cost a picture's CPU twice.
      {"gridshow",
       "gridshow: the picture",
       how::run,
       when::agreement,
       {{gridshow({"--", "{drawn}", "{w}grid.txt", "{w}grid.png"}), "gridshow"}}},
      {"gridshow",
       "gridshow: the picture, with the chain's lines, which disagree with gridfit's",
       how::run,
       when::disagreement,
       {{gridshow(
             {"--reference", "{w}grid-svm.txt", "--", "{drawn}", "{w}grid.txt", "{w}grid.png"}),
         "gridshow-reference"}}},
      {"gnuplot", nullptr, how::tell, when::gnuplot, {}, "the size plot failed: see gnuplot.log"},
  };
  return steps;
}

bool perblock(const step& s) {
  // The reference chain: from the resampling to the lines carried back, but the size plot,
  // which shows the whole scan's spots.
  const std::string_view name = s.name;
  return s.condition != when::gnuplot &&
         (name == "gridwarp-resample-spotmask" || name == "framegrid" || name == "cropcentre" ||
          name.rfind("pitchfold", 0) == 0 || name == "spotbox-all" || name == "sizefit" ||
          name == "sizelimits" || name == "spotbox" || name == "latticeplot" ||
          name == "setbands-setcut" || name == "gridtrain" || name == "gridwarp-back");
}

const std::vector<step>& blockchain() {
  static const std::vector<step> steps = [] {
    std::vector<step> own;
    for (const step& s : chain()) {
      if (perblock(s)) own.push_back(s);
    }
    return own;
  }();
  return steps;
}

const step& blockcutstep() {
  static const step cut = {"blockcut",
                           "blockcut: each block's own crop, for the chain on every block",
                           how::run,
                           when::always,
                           {{{"blockcut", "cut", "{channel}", "--name", "{given}", "{scan}",
                              "{w}blocks.txt", "{w}blocks"},
                             "blockcut"}}};
  return cut;
}

const step& blockjoinstep() {
  static const step join = {"blockcut-join",
                            nullptr,
                            how::run,
                            when::always,
                            {{{"blockcut", "join", "{w}blocks.txt", "{w}blocks", "grid-svm.txt"},
                              "blockcut-join",
                              nullptr,
                              "grid-svm.txt"}}};
  return join;
}

const step& samplestep() {
  static const step sample = {"spotgen",
                              nullptr,
                              how::run,
                              when::always,
                              {{{"spotgen", "--width", "540", "--height", "384", "--rowperiod",
                                 "16", "--colperiod", "18", "--radius", "4", "--missing", "0.05",
                                 "--noise", "8", "{w}sample.pgm", "{w}sample-truth.txt"},
                                "spotgen"}}};
  return sample;
}

const step& failedpicture() {
  static const step picture = {"gridshow-failed",
                               nullptr,
                               how::run,
                               when::always,
                               {{{"gridshow", "--failed", "{reason}", "{refused}", "--clutter",
                                  "{w}clutter.tsv", "--name", "{name}", "--legend", "{channel}",
                                  "--", "{drawn}", "/dev/null", "{w}failed.png", "{w}found.txt"},
                                 "gridshow-failed"}}};
  return picture;
}

std::string shellquoted(const std::string& word) {
  bool plain = !word.empty();
  for (const char c : word) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.' || c == '/' || c == ',' || c == '+' ||
                      c == ':' || c == '=' || c == '@' || c == '%';
    if (!safe) plain = false;
  }
  if (plain) return word;
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace gridfind
