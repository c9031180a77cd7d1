/*
 * Keeps the toolkit from acting on its own. While a MissingDisplayGuard lives, a Qt message
 * handler sends a fatal message to the onMissing callback and holds back the platform ("qt.qpa.")
 * messages; its destructor puts back the previous handler and replays them. The callback, the
 * previous handler and the held messages are file-level state shared by the handler and the guard.
 */
#include "platform/toolkit.h"

#include <QSettings>
#include <QString>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace platform {
namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return value != nullptr && *value != '\0';
}

struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};

void (*missingDisplay)() = nullptr;
QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> held;

void HoldPlatformMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // The callback runs before anything is printed; because it must not return, the toolkit's abort
  // never follows.
  if (type == QtFatalMsg && missingDisplay != nullptr) missingDisplay();
  const std::string_view category = context.category ? context.category : "";
  // A shorter category gives a shorter substring, so it simply fails the comparison.
  if (category.substr(0, 7) == "qt.qpa.") {
    held.push_back({type, std::string(category), text});
    return;
  }
  previousHandler(type, context, text);
}

}  // namespace

bool DisplayNamed() { return Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY"); }

MissingDisplayGuard::MissingDisplayGuard(void (*onMissing)()) {
  missingDisplay = onMissing;
  previousHandler = qInstallMessageHandler(HoldPlatformMessages);
}

MissingDisplayGuard::~MissingDisplayGuard() {
  qInstallMessageHandler(previousHandler);
  missingDisplay = nullptr;
  for (const HeldMessage& m : held) {
    // Only the category is kept from the original context, so the replayed messages carry no file
    // or line.
    QMessageLogContext context;
    context.category = m.category.c_str();
    previousHandler(m.type, context, m.text);
  }
  held.clear();
}

void KeepToolkitSettingsNowhere() {
  // A folder inside a file that is not a folder: Qt can neither create its
  // settings file there nor read one, whoever runs the program (root too).
  const QString nowhere = QStringLiteral("/dev/null");
  // Both formats are pointed at the same place, so neither native nor INI settings reach the
  // user's folder.
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, nowhere);
  }
}

}  // namespace platform
