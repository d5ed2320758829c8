#pragma once
// The uploader's application-wide exception handler. Program faults (the
// kinds of platform/program_faults.h, and any exception whose message
// speaks of something "out of bounds") are appended silently to the log
// "Data/Errors_J4.log" in the application folder, one line each; every
// other exception is shown in the standard message box.
//
// A log line is the local date and time (short date, a blank, long time),
// ": " and the message, ending in CR LF. Before it is written, the message
// is made one line (control characters become blanks, so a server's text
// can't forge lines) and the passwords the program knows are masked. The
// file only grows; it is opened for each line and never left open.
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/component.h"

inline constexpr char ExceptionLogName[] = "Errors_J4.log";

// The log path: the application folder + "/Data/Errors_J4.log".
std::string ExceptionLogPath();

// True when E is logged rather than shown.
bool IsLoggedException(const std::exception_ptr& E);

// The line for Message at the current local time, without the line end.
std::string ExceptionLogLine(const std::string& Message);

// Appends Line + CR LF to the log in DataFolder (never following a link
// planted as the folder or the file; a new file gets mode 0600). False when
// the line could not be written; never raises. A missing folder is not made.
bool AppendExceptionLogLine(const std::string& DataFolder, const std::string& Line) noexcept;

// The handler: logs or shows E. Returns nothing and never raises.
void AppException(plat::TObject* Sender, const std::exception_ptr& E) noexcept;

// Makes AppException the handler of exceptions that escape the message
// loop's handlers; RemoveAppException takes it away again.
void InstallAppException();
void RemoveAppException();

// Runs Action and passes what escapes it to AppException: the guard of a
// window's event handler (Qt lets no exception pass its own loop).
void RunGuarded(const std::function<void()>& Action) noexcept;

// Secrets the log masks besides the passwords of the shared settings (for
// example the engine's login password); empty: none.
void SetExceptionLogSecrets(std::function<std::vector<std::string>()> Source);
