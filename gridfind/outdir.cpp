#include "outdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "chain.h"
#include "killpoint.h"

namespace gridfind {

namespace {

bool exists(const std::string& path) {
  struct stat s;
  return ::lstat(path.c_str(), &s) == 0;
}

void removetree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

std::string makefolders(const std::string& path) {
  // Each folder from the top down, as mkdir -p makes them; one that exists is used as it is.
  for (std::size_t end = 0; end != std::string::npos;) {
    end = path.find('/', end + 1);
    const std::string folder = path.substr(0, end);
    if (folder.empty() || ::mkdir(folder.c_str(), 0777) == 0) continue;
    const int error = errno;
    struct stat s;
    if (error == EEXIST &&
        ((::stat(folder.c_str(), &s) == 0 && S_ISDIR(s.st_mode)) || end != std::string::npos)) {
      continue;  // a file above the last folder: making the next one tells why
    }
    return std::strerror(error);
  }
  return "";
}

int lockfolder(const std::string& out, std::string& failure, bool wait) {
  const int fd = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    failure = "cannot open " + out;
    return -1;
  }
  if (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    failure = "another gridfind is writing into " + out;
    return -1;
  }
  return fd;
}

namespace {

std::string linktarget(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "";
}

// The names the manifest of `out` lists: plain names of `out` only, and none from a manifest
// that is not a regular file (gridfind never makes one of another kind).
std::vector<std::string> listed(const std::string& out) {
  std::vector<std::string> names;
  const std::string list = out + "/" + manifest;
  struct stat s;
  if (::lstat(list.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return names;
  std::ifstream in(list);
  for (std::string name; std::getline(in, name);) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      continue;
    }
    names.push_back(name);
  }
  return names;
}

bool writemanifest(const std::string& out, const std::vector<std::string>& names) {
  const std::string list = out + "/" + workname + ".files";
  std::ofstream file(list, std::ios::binary | std::ios::trunc);
  for (const std::string& name : names) file << name << '\n';
  file.close();
  if (file && std::rename(list.c_str(), (out + "/" + manifest).c_str()) == 0) return true;
  ::unlink(list.c_str());
  return false;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Replaces what stands at `path` by a symbolic link to `target`, in one rename.
bool linkat(const std::string& out, const std::string& path, const std::string& target) {
  if (linktarget(path) == target) return true;
  const std::string temporary = out + "/" + workname + ".link";
  ::unlink(temporary.c_str());
  if (::symlink(target.c_str(), temporary.c_str()) != 0) return false;
  if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  const int error = errno;
  ::unlink(temporary.c_str());
  errno = error;
  return false;
}

// Whether `path` is one of gridfind's result links.
bool isresultlink(const std::string& path) {
  return linktarget(path).rfind(std::string(currentset) + "/", 0) == 0;
}

// The list of what a kept work folder held when gridfind kept it: its device and inode, then
// every path below it. Only a folder that is that one and holds nothing else is gridfind's to
// remove.
constexpr const char* worklist = ".gridfind-work";

// Every path below `folder`, relative to it, by name.
std::vector<std::string> pathsbelow(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code error;
  for (auto e = std::filesystem::recursive_directory_iterator(folder, error);
       !error && e != std::filesystem::recursive_directory_iterator(); e.increment(error)) {
    paths.push_back(e->path().lexically_relative(folder).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string identity(const std::string& path) {
  struct stat s;
  if (::lstat(path.c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) return "";
  return std::to_string(s.st_dev) + " " + std::to_string(s.st_ino);
}

void listwork(const std::string& out) {
  const std::string kept = out + "/work";
  std::ofstream list(out + "/" + worklist, std::ios::binary | std::ios::trunc);
  list << identity(kept) << '\n';
  for (const std::string& path : pathsbelow(kept)) list << path << '\n';
}

// Removes `out`/work when it is the folder gridfind kept there, holding nothing the user added;
// false when it is not gridfind's to remove.
bool removekeptwork(const std::string& out) {
  const std::string kept = out + "/work";
  std::ifstream list(out + "/" + worklist, std::ios::binary);
  std::string id;
  std::getline(list, id);
  std::vector<std::string> listed;
  for (std::string path; std::getline(list, path);) listed.push_back(path);
  // Either way the list goes: the folder is gone, or no longer gridfind's.
  ::unlink((out + "/" + worklist).c_str());
  if (id.empty() || id != identity(kept) || pathsbelow(kept) != listed) return false;
  removetree(kept);
  return true;
}

// Moves the work folder to `out`/work unless something not gridfind's stands there; a work
// folder that an earlier run kept there, listed in `names` and unchanged, is removed first.
std::string movework(const std::string& out, const std::string& work,
                     const std::vector<std::string>& names, bool& kept) {
  const std::string kept_at = out + "/work";
  if (contains(names, "work")) removekeptwork(out);
  if (exists(kept_at)) {
    say("kept the intermediate files in " + work + ": " + out + "/work is not gridfind's");
    kept = true;
    return "";
  }
  if (std::rename(work.c_str(), kept_at.c_str()) != 0) {
    return "cannot move " + work + " to " + out + "/work";
  }
  listwork(out);
  return "";
}

// Removes the picture of an earlier failed run, when it is a plain file as gridfind left it.
void removefailure(const std::string& out) {
  const std::string path = out + "/" + failedpicturename;
  struct stat s;
  if (::lstat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode)) ::unlink(path.c_str());
}

// Whether `name` in `out` is the log of a batch's job that ended without handing it on: a
// job holds its log locked while it runs, and its process is gone.
bool stalejoblog(const std::string& out, const std::string& name) {
  const std::string prefix = ".gridfind.", suffix = ".log";
  if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::string pid = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) return false;
  if (::kill(std::stoi(pid), 0) == 0 || errno != ESRCH) return false;
  const int fd = ::open((out + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

}  // namespace

void clearleftovers(const std::string& out) {
  const std::string work = out + "/" + workname;
  removetree(work);
  for (const char* left : {".files", ".link", ".set"}) ::unlink((work + left).c_str());
  const std::string current = linktarget(out + "/" + currentset);
  const std::string prefix = std::string(currentset) + "-";
  if (DIR* folder = ::opendir(out.c_str())) {
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(folder)) {
      const std::string name = entry->d_name;
      if ((name.rfind(prefix, 0) == 0 && name != current) || stalejoblog(out, name))
        stale.push_back(name);
    }
    ::closedir(folder);
    for (const std::string& name : stale) removetree(out + "/" + name);
  }
}

std::string workfolder(const std::string& out) {
  const std::string work = out + "/" + workname;
  return work.front() == '-' ? "./" + work : work;
}

std::string publish(const std::string& out, const std::string& work,
                    const std::vector<std::string>& results, bool keep, bool& kept) {
  std::vector<std::string> made;
  for (const std::string& name : results) {
    if (exists(work + "/" + name)) made.push_back(name);
  }
  if (exists(work + "/grid.txt")) made.push_back("grid.txt");
  std::string set = out + "/" + currentset + "-XXXXXX";
  if (::mkdtemp(set.data()) == nullptr) return "cannot create a result folder in " + out;
  // mkdtemp makes the folder private; it gets the permissions a plain mkdir would have given.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(set.c_str(), 0777 & ~mask);
  const std::string setname = set.substr(set.rfind('/') + 1);
  for (const std::string& name : made) {
    if (std::rename((work + "/" + name).c_str(), (set + "/" + name).c_str()) != 0) {
      removetree(set);
      return "cannot move " + name + " into " + set;
    }
  }
  killpoint("moved");
  // The manifest names every link there may be while the sets change over.
  const std::vector<std::string> earlier = listed(out);
  std::vector<std::string> both = earlier;
  for (const std::string& name : made) {
    if (!contains(both, name)) both.push_back(name);
  }
  if (!writemanifest(out, both)) {
    removetree(set);
    return "cannot write " + out + "/" + manifest;
  }
  killpoint("manifest");
  for (const std::string& name : made) {
    if (!linkat(out, out + "/" + name, std::string(currentset) + "/" + name)) {
      const std::string reason = std::strerror(errno);
      removetree(set);
      return "cannot write " + out + "/" + name + ": " + reason;
    }
  }
  killpoint("linked");
  const std::string previous = linktarget(out + "/" + currentset);
  if (!linkat(out, out + "/" + currentset, setname)) {
    removetree(set);
    return "cannot make " + out + "/" + currentset + " the new results";
  }
  killpoint("swapped");
  if (!previous.empty() && previous.find('/') == std::string::npos) {
    removetree(out + "/" + previous);
  }
  for (const std::string& name : earlier) {
    const std::string path = out + "/" + name;
    if (!contains(made, name) && name != "work" && isresultlink(path)) ::unlink(path.c_str());
  }
  if (contains(earlier, failedpicturename)) removefailure(out);
  killpoint("cleared");
  std::vector<std::string> now = made;
  // An earlier run's kept work folder goes with its results.
  if (!keep && contains(earlier, "work") && exists(out + "/work") && !removekeptwork(out)) {
    say(out + "/work holds what gridfind did not put there: left as it is");
  }
  if (keep) {
    const std::string moved = movework(out, work, earlier, kept);
    if (!moved.empty()) return moved;
    if (!kept) now.push_back("work");
  }
  if (!writemanifest(out, now)) return "cannot write " + out + "/" + manifest;
  return "";
}

std::string showfailure(const std::string& out, const std::string& work) {
  std::vector<std::string> names = listed(out);
  const std::string picture = work + "/" + failedpicturename;
  if (!exists(picture)) {
    if (contains(names, failedpicturename)) removefailure(out);
    return "";
  }
  // Listed before it is there, so that a run stopped between the two still removes it.
  if (!contains(names, failedpicturename)) names.push_back(failedpicturename);
  if (!writemanifest(out, names)) return "cannot write " + out + "/" + manifest;
  const std::string path = out + "/" + failedpicturename;
  struct stat s;
  if (::lstat(path.c_str(), &s) == 0 && !S_ISREG(s.st_mode)) {
    return path + " is not gridfind's: the failed run's picture is not shown";
  }
  if (std::rename(picture.c_str(), path.c_str()) != 0) return "cannot write " + path;
  return "";
}

std::string keepwork(const std::string& out, const std::string& work, bool& kept) {
  std::vector<std::string> names = listed(out);
  const std::string moved = movework(out, work, names, kept);
  if (!moved.empty() || kept) return moved;
  if (!contains(names, "work")) names.push_back("work");
  if (!writemanifest(out, names)) return "cannot write " + out + "/" + manifest;
  say("kept the intermediate files of the failed run in " + out + "/work");
  return "";
}

}  // namespace gridfind
