// Ferrimo, the uploader: started with a site profile and the local files to
// upload, it shows the splash window, then the main window, which logs in,
// shows the remote folder and uploads the files; the program ends when the
// main window has closed.
#include <sys/prctl.h>

#include <QApplication>
#include <string>
#include <vector>

#include "platform/message_loop.h"
#include "platform/qt/app_window.h"
#include "platform/qt/program_icon.h"
#include "platform/qt/qt_loop_host.h"
#include "uploader/cross_copy_window.h"
#include "uploader/send_to_splash.h"
#include "uploader/sent_to_main.h"
#include "uploader/uploader_units.h"

int main(int argc, char** argv) {
  // The profile's password is in this process's memory once it is read: no
  // core file may hold it, and no process of another user may trace this
  // one to read it.
  ::prctl(PR_SET_DUMPABLE, 0);
  // The arguments are the program's own: Qt gets only the program name, so
  // that a file called like one of Qt's options is not taken for it.
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};

  QApplication application(qtArgc, qtArgv);
  // Every window of the program, the splash and the dialogs included.
  application.setWindowIcon(plat::ProgramIcon());
  // The splash may still be up when the main window closes; the program
  // ends with the main window all the same.
  application.setQuitOnLastWindowClosed(false);
  plat::HostLoopInQt();
  UploaderUnitsStartUp();

  ShowSplash();
  plat::SetApplicationTitle(kApplicationTitle);
  application.setApplicationName(QString::fromUtf8(kApplicationTitle));
  int result = 0;
  {
    TfrmSentToMain window(arguments);
    plat::SetApplicationMainWindow(&window);
    window.OnClosed = [] {
      // Waits of the engine still on the stack return, and the loop ends.
      plat::MessageLoop::Instance().Terminate();
      QCoreApplication::quit();
    };
    // The copy window is made hidden and never shown by this program.
    TfrmCrossServersScript crossServers;
    window.show();
    result = application.exec();
  }
  UploaderUnitsShutDown();
  plat::UnhostLoopFromQt();
  return result;
}
