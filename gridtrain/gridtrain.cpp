#include "gridtrain.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "trainingset.h"

extern char** environ;

namespace gridtrain {

bool bothclasses(std::string_view text) {
  bool seen[2] = {false, false};
  while (!text.empty() && !(seen[0] && seen[1])) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    trainingpoint p{};
    if (readpoint(text.substr(0, end), p)) seen[p.label == pointlabel::plus] = true;
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return seen[0] && seen[1];
}

bool position(linefamily side, double x, double y, double r, std::int32_t rows, std::int32_t columns,
              double& where) {
  if (side == linefamily::horizontal) {
    if (y == 0) return false;
    where = -(x * (columns - 1) / 2 + r) / y;
  } else {
    if (x == 0) return false;
    where = -(y * (rows - 1) / 2 + r) / x;
  }
  return std::isfinite(where);
}

namespace {

// Starts one job with its output in its log; returns the process id, or -1 with errno set.
pid_t start(const job& j) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, j.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  for (const std::string& word : j.command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int failure = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    errno = failure;
    return -1;
  }
  return pid;
}

}  // namespace

bool runall(const std::vector<job>& jobs, unsigned parallel,
            const std::function<void(std::size_t, int)>& done, std::string& error) {
  if (parallel == 0) parallel = 1;
  std::map<pid_t, std::size_t> running;
  std::size_t next = 0;
  bool startfailed = false;
  while (next < jobs.size() || !running.empty()) {
    while (!startfailed && next < jobs.size() && running.size() < parallel) {
      pid_t pid = start(jobs[next]);
      if (pid < 0) {
        error = "cannot run " + jobs[next].command[0] + ": " + std::strerror(errno);
        startfailed = true;
        break;
      }
      running.emplace(pid, jobs[next].index);
      ++next;
    }
    if (running.empty()) break;
    int status = 0;
    pid_t pid = ::waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      error = std::string("cannot wait for the trainer: ") + std::strerror(errno);
      return false;
    }
    auto found = running.find(pid);
    if (found == running.end()) continue;
    std::size_t index = found->second;
    running.erase(found);
    done(index, status);
  }
  return !startfailed;
}

}  // namespace gridtrain
