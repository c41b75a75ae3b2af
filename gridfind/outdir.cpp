#include "outdir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "chain.h"

namespace gridfind {

namespace {

bool exists(const std::string& path) {
  struct stat s;
  return ::lstat(path.c_str(), &s) == 0;
}

bool isfolder(const std::string& path) {
  struct stat s;
  return ::lstat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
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

int lockfolder(const std::string& out, std::string& failure) {
  const int fd = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    failure = "cannot open " + out;
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    failure = "another gridfind is writing into " + out;
    return -1;
  }
  return fd;
}

void removeprevious(const std::string& out) {
  const std::string list = out + "/" + manifest;
  struct stat s;
  if (::lstat(list.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return;
  std::ifstream in(list);
  for (std::string name; std::getline(in, name);) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      continue;
    }
    const std::string path = out + "/" + name;
    if (name == "work") {
      if (isfolder(path)) removetree(path);
    } else if (!isfolder(path)) {
      ::unlink(path.c_str());
    }
  }
  ::unlink(list.c_str());
}

std::string workfolder(const std::string& out) {
  const std::string work = out + "/" + workname;
  return work.front() == '-' ? "./" + work : work;
}

std::string publish(const std::string& out, const std::string& work,
                    const std::vector<std::string>& results, bool keep, bool& kept) {
  std::vector<std::string> made;
  for (const std::string& name : results) {
    if (std::filesystem::exists(work + "/" + name)) made.push_back(name);
  }
  if (std::filesystem::exists(work + "/grid.txt")) made.push_back("grid.txt");
  bool movework = false;
  if (keep) {
    if (exists(out + "/work")) {
      say("kept the intermediate files in " + work + ": " + out + "/work is not gridfind's");
      kept = true;
    } else {
      movework = true;
      made.push_back("work");
    }
  }
  const std::string list = work + ".files";
  {
    std::ofstream file(list, std::ios::binary | std::ios::trunc);
    for (const std::string& name : made) file << name << '\n';
    file.close();
    if (!file || std::rename(list.c_str(), (out + "/" + manifest).c_str()) != 0) {
      ::unlink(list.c_str());
      return "cannot write " + out + "/" + manifest;
    }
  }
  for (const std::string& name : made) {
    if (name == "work") continue;
    if (std::rename((work + "/" + name).c_str(), (out + "/" + name).c_str()) != 0) {
      return "cannot write " + out + "/" + name;
    }
  }
  if (movework && std::rename(work.c_str(), (out + "/work").c_str()) != 0) {
    return "cannot move " + work + " to " + out + "/work";
  }
  return "";
}

}  // namespace gridfind
