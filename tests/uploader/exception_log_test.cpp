/*
 * Checks where an exception ends up: a program fault becomes a dated line in the log, anything
 * else a message box. The fixture gives each test its own folder, a fixed clock and fixed formats,
 * so whole log lines can be compared. Handle passes an exception to AppException and tells whether
 * a box came, and LogText reads the file back. The environment variable, formats, clock and
 * secrets belong to the whole process, so they are set before the handler runs and put back after
 * each test.
 */
#include "uploader/exception_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QMessageBox>
#include <any>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "engine/shared_settings.h"
#include "platform/convert_error.h"
#include "platform/exception.h"
#include "platform/in_out_error.h"
#include "platform/locale_formats.h"
#include "platform/message_loop.h"
#include "platform/program_faults.h"
#include "platform/qt/app_window.h"
#include "platform/wall_clock.h"
#include "support/qt_dialog_script.h"

namespace {

namespace fs = std::filesystem;
using harbor_test::Click;
using harbor_test::ScriptedDialogs;

// A fresh application folder with its Data folder, at a fixed local time.
class ExceptionLog : public ::testing::Test {
 protected:
  void SetUp() override {
    harbor_test::TestApp();
    std::string pattern = (fs::temp_directory_path() / "harbor-log-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in pattern itself, so root_ may be taken from it
    // only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    setenv("HARBORLINE_APP_FOLDER", root_.c_str(), 1);
    // The log writer does not make this folder: without it a line is lost, as the "no Data folder"
    // row below shows.
    fs::create_directory(Data());
    // In these formats mm is the month and nn the minutes. With the clock set below, a line starts
    // with "31.12.2026 09:05:07".
    ASSERT_TRUE(plat::SetShortDateFormat("dd.mm.yyyy"));
    ASSERT_TRUE(plat::SetLongTimeFormat("hh:nn:ss"));
    plat::SetFixedLocalNow({2026, 12, 31, 9, 5, 7, 0});
    plat::SetApplicationTitle("FTP Skiffward");
  }
  // Runs after a failed assertion too, so a broken test does not leave its handler, secrets or
  // clock to the next one.
  void TearDown() override {
    RemoveAppException();
    SetExceptionLogSecrets({});
    GlobalProxyPass.clear();
    GlobalDialPassword.clear();
    plat::ClearFixedLocalNow();
    plat::UseRegionalFormats();
    unsetenv("HARBORLINE_APP_FOLDER");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string Data() const { return root_ + "/Data"; }
  std::string Log() const { return Data() + "/Errors_J4.log"; }
  // Binary mode keeps "\r\n" as written. A file that cannot be opened gives an empty string, not
  // an error.
  std::string LogText() const {
    std::ifstream in(Log(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string root_;
};

// Runs the handler with E; answers a box with OK and tells its text, or
// nothing when no box came.
std::optional<std::string> Handle(const std::exception_ptr& E) {
  // Stays empty unless the callback runs, which is how callers tell "no box" from a box with an
  // empty text.
  std::optional<std::string> shown;
  ScriptedDialogs script({[&](QDialog& dialog) {
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    // A dialog of another kind gives "?", which matches no expected message, so the row fails
    // without touching a null pointer.
    shown = box ? box->text().toUtf8().toStdString() : std::string("?");
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("FTP Skiffward"));
    if (box) {
      EXPECT_EQ(box->icon(), QMessageBox::Critical);
    }
    Click(QStringLiteral("OK"))(dialog);
  }});
  AppException(nullptr, E);
  return shown;
}

// The log is not emptied between rows, so it grows by one line for each logged row. A shown
// message gets a closing full stop when it has none: "disk full" becomes "disk full.", while
// "Already connected." stays as it is. A logged message is not given one.
TEST_F(ExceptionLog, ProgramFaultsAreLoggedAndEverythingElseIsShown) {
  struct Case {
    const char* name;
    std::exception_ptr e;
    bool logged;
    std::string message;
  };
  // make_exception_ptr keeps the static type of its argument, so each row arrives as its own
  // class. Where the library chooses the text, as for bad_any_cast, the expected message is asked
  // from a fresh object.
  const std::vector<Case> cases = {
      {"EDivByZero", std::make_exception_ptr(plat::EDivByZero("Division by zero")), true, "Division by zero"},
      {"EAccessViolation", std::make_exception_ptr(plat::EAccessViolation("Access violation at address 0")),
       true, "Access violation at address 0"},
      {"ERangeError", std::make_exception_ptr(plat::ERangeError("Range check error")), true,
       "Range check error"},
      {"EStringListError", std::make_exception_ptr(plat::EStringListError("Duplicates not allowed")), true,
       "Duplicates not allowed"},
      {"EInvalidPointer", std::make_exception_ptr(plat::EInvalidPointer("Invalid pointer operation")), true,
       "Invalid pointer operation"},
      {"EInvalidOp", std::make_exception_ptr(plat::EInvalidOp("Invalid floating point operation")), true,
       "Invalid floating point operation"},
      {"EAbstractError", std::make_exception_ptr(plat::EAbstractError("Abstract Error")), true,
       "Abstract Error"},
      {"EIntOverflow", std::make_exception_ptr(plat::EIntOverflow("Integer overflow")), true,
       "Integer overflow"},
      {"EControlC", std::make_exception_ptr(plat::EControlC("Control-C hit")), true, "Control-C hit"},
      {"EPrivilege", std::make_exception_ptr(plat::EPrivilege("Privileged instruction")), true,
       "Privileged instruction"},
      {"EInvalidCast", std::make_exception_ptr(plat::EInvalidCast("Invalid class typecast")), true,
       "Invalid class typecast"},
      {"EVariantError", std::make_exception_ptr(plat::EVariantError("Invalid variant operation")), true,
       "Invalid variant operation"},
      {"EAssertionFailed", std::make_exception_ptr(plat::EAssertionFailed("Assertion failed")), true,
       "Assertion failed"},
      {"EIntfCastError", std::make_exception_ptr(plat::EIntfCastError("Interface not supported")), true,
       "Interface not supported"},
      // The standard library's faults count as the kinds they stand for.
      {"out_of_range", std::make_exception_ptr(std::out_of_range("vector::_M_range_check")), true,
       "vector::_M_range_check"},
      {"overflow_error", std::make_exception_ptr(std::overflow_error("too big")), true, "too big"},
      {"bad_variant_access", std::make_exception_ptr(std::bad_variant_access()), true,
       std::bad_variant_access().what()},
      {"bad_any_cast", std::make_exception_ptr(std::bad_any_cast()), true, std::bad_any_cast().what()},
      {"bad_function_call", std::make_exception_ptr(std::bad_function_call()), true,
       std::bad_function_call().what()},
      // Other kinds are logged through the message test only.
      {"list index", std::make_exception_ptr(plat::Exception("List index out of bounds (5)")), true,
       "List index out of bounds (5)"},
      {"list capacity", std::make_exception_ptr(plat::Exception("List capacity out of bounds (-1)")), true,
       "List capacity out of bounds (-1)"},
      {"list count", std::make_exception_ptr(plat::Exception("List count out of bounds (7)")), true,
       "List count out of bounds (7)"},
      {"capitals", std::make_exception_ptr(plat::Exception("Index OUT OF BOUNDS")), true,
       "Index OUT OF BOUNDS"},
      {"already connected", std::make_exception_ptr(plat::Exception("Already connected.")), false,
       "Already connected."},
      {"io error",
       std::make_exception_ptr(plat::EInOutError("Cannot create the folder /x/Temp: File exists", 17)), false,
       "Cannot create the folder /x/Temp: File exists."},
      {"convert", std::make_exception_ptr(plat::EConvertError("'x' is not a valid integer value")), false,
       "'x' is not a valid integer value."},
      {"runtime_error", std::make_exception_ptr(std::runtime_error("disk full")), false, "disk full."},
      {"not a std exception", std::make_exception_ptr(42), false, "Unknown exception."},
  };
  std::size_t lines = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> shown = Handle(c.e);
    std::string text = LogText();
    if (c.logged) {
      EXPECT_FALSE(shown.has_value());
      ++lines;
      EXPECT_NE(text.find("31.12.2026 09:05:07: " + c.message + "\r\n"), std::string::npos) << text;
    } else {
      // Has to end the test when no box came, because the next line reads the optional.
      ASSERT_TRUE(shown.has_value());
      EXPECT_EQ(*shown, c.message);
    }
    // Counts the line ends, stepping two characters past each "\r\n". The total must equal the
    // logged rows so far, so a shown row that was also logged, or a fault logged twice, fails
    // here.
    std::size_t count = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++count;
    EXPECT_EQ(count, lines);
  }
}

TEST_F(ExceptionLog, TheFirstFaultCreatesThePrivateFileAndLaterFaultsAppendBelowWhatIsThere) {
  AppException(nullptr, std::make_exception_ptr(plat::EDivByZero("Division by zero")));
  struct stat st {};
  ASSERT_EQ(stat(Log().c_str(), &st), 0);
  // The mask drops the file type and leaves the permissions: read and write for the owner, nothing
  // for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(LogText(), "31.12.2026 09:05:07: Division by zero\r\n");

  // The clock moves into the next year, so the two lines differ and the first can be seen to keep
  // its old time.
  plat::SetFixedLocalNow({2027, 1, 2, 23, 59, 58, 0});
  AppException(nullptr, std::make_exception_ptr(plat::ERangeError("Range check error")));
  EXPECT_EQ(LogText(),
            "31.12.2026 09:05:07: Division by zero\r\n"
            "02.01.2027 23:59:58: Range check error\r\n");
}

TEST_F(ExceptionLog, ALineKeepsTheTimeAtMidnightAndFollowsTheSystemFormats) {
  struct Case {
    const char* date;
    const char* time;
    plat::LocalDateTime now;
    std::string line;
  };
  // The first row guards the zero time: a formatter that leaves midnight out would give
  // "31.12.2026: m". In the last row single letters are not padded and ampm switches to twelve
  // hours, so 17:06:07 on 4 March reads "3/4/2026 5:06:07 PM".
  const std::vector<Case> cases = {
      {"dd.mm.yyyy", "hh:nn:ss", {2026, 12, 31, 0, 0, 0, 0}, "31.12.2026 00:00:00: m"},
      {"yyyy-mm-dd", "hh:nn:ss", {2026, 3, 4, 5, 6, 7, 0}, "2026-03-04 05:06:07: m"},
      {"m/d/yyyy", "h:nn:ss ampm", {2026, 3, 4, 17, 6, 7, 0}, "3/4/2026 5:06:07 PM: m"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(plat::SetShortDateFormat(c.date));
    ASSERT_TRUE(plat::SetLongTimeFormat(c.time));
    plat::SetFixedLocalNow(c.now);
    // ExceptionLogLine gives the line without its "\r\n", which is present only in the file.
    EXPECT_EQ(ExceptionLogLine("m"), c.line);
  }
}

TEST_F(ExceptionLog, SecretsAndLineBreaksNeverReachTheLog) {
  GlobalProxyPass = "pr0xyPw";
  GlobalDialPassword = "d1alPw";
  // The secrets are given as a function that returns a list, and TearDown replaces it with an
  // empty one.
  SetExceptionLogSecrets([] { return std::vector<std::string>{"l0ginPw"}; });
  struct Case {
    std::string message, logged;
  };
  // Each message contains "out of bounds", since a plain plat::Exception is logged only for that
  // text. After the word PASS or ACCT, in either case, the rest of the line is masked, so "ACCT
  // acc0unt out of bounds" keeps only its first word; BYPASS is a different word and stays. Each
  // control character becomes one blank, so "\r\n" turns into two and cannot start a new line.
  const std::vector<Case> cases = {
      {"out of bounds: pr0xyPw and d1alPw", "out of bounds: ******** and ********"},
      {"out of bounds l0ginPw", "out of bounds ********"},
      {"out of bounds after PASS hunter2", "out of bounds after PASS ********"},
      {"out of bounds, pass hunter2\r\n2026 forged: line", "out of bounds, pass ********  2026 forged: line"},
      {"ACCT acc0unt out of bounds", "ACCT ********"},
      {"BYPASS x out of bounds", "BYPASS x out of bounds"},
      {"tab\tand bell\x07 out of bounds", "tab and bell  out of bounds"},
  };
  for (const Case& c : cases) {
    // Each row expects a file with just its own line. Removing a file that is not there, as in the
    // first row, is no error.
    fs::remove(Log());
    AppException(nullptr, std::make_exception_ptr(plat::Exception(c.message)));
    EXPECT_EQ(LogText(), "31.12.2026 09:05:07: " + c.logged + "\r\n") << c.message;
  }
}

TEST_F(ExceptionLog, ALineThatCannotBeWrittenIsLostSilently) {
  struct Case {
    const char* name;
    std::function<void(const std::string& data, const std::string& log)> arrange;
  };
  // Lies beside Data but within root_, so TearDown removes it as well.
  const std::string outside = root_ + "/outside";
  const std::vector<Case> cases = {
      {"no Data folder", [](const std::string& data, const std::string&) { fs::remove_all(data); }},
      {"a folder in the log's place",
       [](const std::string&, const std::string& log) { fs::create_directory(log); }},
      {"the log is a planted link",
       [&](const std::string&, const std::string& log) {
         // The temporary stream closes at the end of this statement, so "keep" is on disk before
         // the link is made.
         std::ofstream(outside) << "keep";
         fs::create_symlink(outside, log);
       }},
      {"Data is a planted link",
       [&](const std::string& data, const std::string&) {
         // The folder has to go first, since the link takes over its name.
         fs::remove_all(data);
         fs::create_directory(outside + "-dir");
         fs::create_directory_symlink(outside + "-dir", data);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    // The row before may have left a link here. remove_all deletes the link itself and does not
    // follow it, so the targets are removed separately.
    fs::remove_all(Data(), ignored);
    fs::remove_all(outside, ignored);
    fs::remove_all(outside + "-dir", ignored);
    fs::create_directory(Data());
    c.arrange(Data(), Log());
    // Goes through Handle to show that a fault whose line is lost does not turn into a message box
    // instead.
    std::optional<std::string> shown = Handle(std::make_exception_ptr(plat::EDivByZero("Division by zero")));
    EXPECT_FALSE(shown.has_value());
    // Called directly because its false result reports the failure that AppException keeps to
    // itself.
    EXPECT_FALSE(AppendExceptionLogLine(Data(), "x"));
    // Nothing was made, and nothing outside the folder was written.
    if (std::string(c.name) == "no Data folder") {
      EXPECT_FALSE(fs::exists(Data()));
    }
    if (fs::exists(outside)) {
      // The file has no line break after "keep", so a log line appended to it would show up in
      // this first line.
      std::ifstream in(outside);
      std::string text;
      std::getline(in, text);
      EXPECT_EQ(text, "keep");
    }
    EXPECT_FALSE(fs::exists(outside + "-dir/Errors_J4.log"));
  }
}

TEST_F(ExceptionLog, FaultsEscapingMessageHandlersAndGuardedActionsReachTheLogAndTheLoopGoesOn) {
  InstallAppException();
  int handled = 0;
  plat::HWND wnd = plat::AllocateHWnd([&](plat::HWND, plat::TMessage& m) {
    // Counted before the throw, so the message that fails is included and the loop below can reach
    // 2.
    ++handled;
    // The text lacks "out of bounds", so it is logged for its type, std::out_of_range, and not for
    // its message.
    if (m.Msg == 1001) throw std::out_of_range("index 9 out of range");
  });
  plat::PostMessage(wnd, 1001, 0, 0);
  plat::PostMessage(wnd, 1002, 0, 0);
  // Ends as soon as both messages were handled; the limit of ten passes keeps a lost message from
  // hanging the test.
  for (int i = 0; i < 10 && handled < 2; ++i) plat::ProcessMessages();
  plat::DeallocateHWnd(wnd);
  EXPECT_EQ(handled, 2);

  RunGuarded([] { throw plat::EIntOverflow("Integer overflow"); });
  std::optional<std::string> shown;
  {
    // The script lives only in this block, around the one action expected to open a box.
    ScriptedDialogs script({[&](QDialog& dialog) {
      shown = qobject_cast<QMessageBox*>(&dialog)->text().toUtf8().toStdString();
      Click(QStringLiteral("OK"))(dialog);
    }});
    RunGuarded([] { throw plat::Exception("Already connected."); });
  }
  // An empty optional is unequal to any text, so this also fails when no box came.
  EXPECT_EQ(shown, "Already connected.");
  EXPECT_EQ(LogText(),
            "31.12.2026 09:05:07: index 9 out of range\r\n"
            "31.12.2026 09:05:07: Integer overflow\r\n");
  EXPECT_EQ(ExceptionLogPath(), Log());
}

}  // namespace
