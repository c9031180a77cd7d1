// Short videos made by Debian's ffmpeg tool for the tests: four patches,
// red top left, green top right, blue bottom left, yellow bottom right, the
// first fifth of a second all green (a poster taken from the first frame
// would be green), and, when asked, a black or white start.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

struct Colour {
  int r, g, b;
};
inline constexpr Colour kRed{220, 40, 40}, kGreen{40, 180, 60}, kBlue{40, 60, 200},
    kYellow{240, 220, 40};

// Runs a program with its arguments; true when it ends with status 0.
inline bool RunQuietly(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The four patches at w × h, green for the first 0.2 s, then `start` (a
// colour) for the first `startSeconds`.
inline std::string Patches(int w, int h, double seconds, double startSeconds = 0,
                           const std::string& start = "black") {
  const std::string hw = std::to_string(w / 2), hh = std::to_string(h / 2);
  std::string f = "color=c=0x28B43C:s=" + std::to_string(w) + "x" + std::to_string(h) +
                  ":r=10:d=" + std::to_string(seconds);
  f += ",drawbox=x=0:y=0:w=" + hw + ":h=" + hh + ":color=0xDC2828:t=fill";
  f += ",drawbox=x=0:y=" + hh + ":w=" + hw + ":h=" + hh + ":color=0x283CC8:t=fill";
  f += ",drawbox=x=" + hw + ":y=" + hh + ":w=" + hw + ":h=" + hh + ":color=0xF0DC28:t=fill";
  f += ",drawbox=x=0:y=0:w=" + std::to_string(w) + ":h=" + std::to_string(h) +
       ":color=0x28B43C:t=fill:enable='lt(t,0.2)'";
  if (startSeconds > 0) {
    f += ",drawbox=x=0:y=0:w=" + std::to_string(w) + ":h=" + std::to_string(h) + ":color=" + start +
         ":t=fill:enable='lt(t," + std::to_string(startSeconds) + ")'";
  }
  return f;
}

inline std::vector<std::string> Ffmpeg(std::vector<std::string> args) {
  std::vector<std::string> all = {"ffmpeg", "-nostdin", "-y", "-loglevel", "error"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

// Makes `path` with ffmpeg and the arguments before it.
inline bool MakeVideo(const std::string& path, std::vector<std::string> args) {
  args.push_back(path);
  return RunQuietly(Ffmpeg(args));
}
