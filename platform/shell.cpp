/*
 * Desktop services, each with a test override that is consulted first: ShellOpen calls a set
 * handler instead of the desktop, and GetScreenSize returns a set size instead of the primary
 * screen's. SystemName reads os-release files in the order given and falls back to uname; whatever
 * it returns passes through OneLine.
 */
#include "platform/shell.h"

#include <sys/utsname.h>

#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <fstream>
#include <map>

namespace platform {
namespace {
std::function<void(const std::string&)>& OpenHandler() {
  static std::function<void(const std::string&)> h;
  return h;
}
ScreenSize& ScreenOverride() {
  static ScreenSize s;
  return s;
}
}  // namespace

void ShellOpen(const std::string& text) {
  // A set handler takes the place of the desktop call entirely.
  if (OpenHandler()) {
    OpenHandler()(text);
    return;
  }
  // Tolerant mode accepts text that is not strictly encoded as a URL.
  QDesktopServices::openUrl(QUrl(QString::fromStdString(text), QUrl::TolerantMode));
}

void SetShellOpenHandler(std::function<void(const std::string&)> handler) {
  OpenHandler() = std::move(handler);
}

ScreenSize GetScreenSize() {
  // The override counts only with a positive width, so {0, 0} falls through to the real screen.
  if (ScreenOverride().width > 0) return ScreenOverride();
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    return {s->geometry().width(), s->geometry().height()};
  }
  // Without a primary screen the size is {0, 0}.
  return {};
}

void SetScreenSize(ScreenSize size) { ScreenOverride() = size; }

namespace {

// The value of KEY=value in os-release's shell-like syntax: quotes removed,
// backslash escapes in double quotes resolved.
std::string ReleaseValue(std::string value) {
  while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
  // Only matching quotes at both ends are removed; single-quoted text is kept literally.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    const char quote = value.front();
    value = value.substr(1, value.size() - 2);
    if (quote == '"') {
      std::string plain;
      for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash keeps the character after it: "A\"B" gives A"B. A backslash at the very end
        // is kept as it is.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        plain += value[i];
      }
      value = plain;
    }
  }
  return value;
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    // Control characters become spaces, so a value can never break the line.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  // If byte 100 is a UTF-8 continuation byte, the cut moves back to the byte that starts that
  // character, so the result ends on a whole character.
  if (text.size() > 100) {
    // Cut before the character that crosses the limit.
    std::size_t end = 100;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
  }
  return text;
}

}  // namespace

std::string SystemName(const std::vector<std::string>& osReleaseFiles) {
  for (const std::string& path : osReleaseFiles) {
    std::ifstream in(path);
    std::map<std::string, std::string> fields;
    std::string line;
    // Reading stops once 100 distinct keys are held; an unreadable file gives no fields, and the
    // next one is tried.
    while (std::getline(in, line) && fields.size() < 100) {
      const std::size_t eq = line.find('=');
      if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
      fields[line.substr(0, eq)] = ReleaseValue(line.substr(eq + 1));
    }
    // The first file with a PRETTY_NAME or a NAME decides the answer; later files are not read.
    if (!fields["PRETTY_NAME"].empty()) return OneLine(fields["PRETTY_NAME"]);
    if (!fields["NAME"].empty()) {
      const std::string version = fields["VERSION"];
      return OneLine(version.empty() ? fields["NAME"] : fields["NAME"] + " " + version);
    }
  }
  utsname u{};
  // Without an answer from uname the name is just "Unix".
  if (uname(&u) != 0) return "Unix";
  return OneLine(std::string(u.sysname) + " " + u.release);
}

}  // namespace platform
