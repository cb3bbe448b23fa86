#include "ui/Application.h"

#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ui/qt/Native.h"
#include "ui/qt/Platform.h"

namespace velmora::ui {
namespace {

std::vector<std::string> g_params;
bool g_terminated = false;
int g_runDepth = 0;
// The loops of HandleMessagesFor that run now, innermost last.
std::vector<QEventLoop*> g_waitLoops;

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

SessionEnvironment ThisSession() {
  return {Variable("XDG_SESSION_TYPE"), Variable("WAYLAND_DISPLAY"), Variable("DISPLAY"), Variable("QT_QPA_PLATFORM")};
}

}  // namespace

// Qt keeps references to the argument count and vector it was given for as long as the
// application lives. When the display connection breaks, Qt calls exit() from inside whatever
// event loop runs; an application in static storage would then be destroyed by the exit handlers
// under that loop.
struct Application::Native {
  std::vector<std::string> arguments;  // Qt's: the program's name and Qt's own options
  int argc = 0;
  std::vector<char*> argv;
  std::unique_ptr<QApplication> application;
};

Application::Application(int& argc, char** argv) : native_(std::make_unique<Native>()) {
  // Kept as given: Qt would take "-reverse", "-style X", "-platform X" ... out of the arguments,
  // and the first argument is the APK's path whatever it looks like.
  g_params.assign(argv, argv + argc);
  if (QApplication::instance() == nullptr) {
    native_->arguments.emplace_back(argc > 0 ? argv[0] : "");
    // On Wayland the windows would not stand where the forms put them (see ChosenQtPlatform). An
    // option rather than QT_QPA_PLATFORM: the tools and the emulator manager the program starts
    // inherit its environment, and must get the user's.
    if (const std::string platform = ChosenQtPlatform(ThisSession()); !platform.empty()) {
      native_->arguments.insert(native_->arguments.end(), {"-platform", platform});
    }
    for (std::string& argument : native_->arguments) native_->argv.push_back(argument.data());
    native_->argv.push_back(nullptr);
    native_->argc = static_cast<int>(native_->arguments.size());
    native_->application = std::make_unique<QApplication>(native_->argc, native_->argv.data());
  }
  // The main window's closing ends the program, not the last window's: an error box closing
  // while the main window is hidden must not.
  QGuiApplication::setQuitOnLastWindowClosed(false);
}

Application::~Application() = default;

bool Application::SetIconPng(const unsigned char* data, std::size_t size) {
  QPixmap pixmap;
  if (!pixmap.loadFromData(data, static_cast<uint>(size), "PNG")) return false;
  QApplication::setWindowIcon(QIcon(pixmap));
  return true;
}

void Application::Run() {
  if (g_terminated) return;
  if (Form* mainForm = MainForm(); mainForm != nullptr && !mainForm->Visible()) mainForm->Show();
  ++g_runDepth;
  QApplication::exec();
  --g_runDepth;
}

void Application::ProcessMessages() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Application::HandleMessagesFor(int ms) {
  if (g_terminated || QCoreApplication::instance() == nullptr) return;
  QEventLoop loop;
  QTimer::singleShot(ms > 0 ? ms : 0, &loop, &QEventLoop::quit);
  g_waitLoops.push_back(&loop);
  loop.exec();
  g_waitLoops.pop_back();
}

void Application::Terminate() {
  g_terminated = true;
  EndModalLoops();
  for (QEventLoop* loop : g_waitLoops) loop->quit();
  // Outside Run there is no loop to end, and exit() would make the next loop return at once.
  if (g_runDepth > 0) QCoreApplication::exit(0);
}

bool Application::Terminated() { return g_terminated; }

std::string Application::ParamStr(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= g_params.size()) return {};
  return g_params[static_cast<std::size_t>(index)];
}

int Application::ParamCount() { return g_params.empty() ? 0 : static_cast<int>(g_params.size()) - 1; }

std::string Application::ExeName() { return QCoreApplication::applicationFilePath().toStdString(); }

}  // namespace velmora::ui
