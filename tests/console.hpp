// What the console window's tests and their fixture program share: the
// run's directory and what the fixtures leave in it, the programs they run
// (Xvfb, xdotool, Wine) and how each run of one ends, the display and
// whether it is still the run's own, and Wine's server.
//
// Everything of one test run goes in its directory (scratch()), which
// tests/CMakeLists.txt names, with Wine's prefix and runtime directory in it
// (WINEPREFIX and XDG_RUNTIME_DIR name them):
//   display, xvfb.pid, xvfb.log, xvfb.socket   the display's number, its
//                            Xvfb, what Xvfb wrote, and its socket's inode;
//   xvfb.auth, Xauthority    the display's cookie, for Xvfb and its clients;
//   poll for Windows/        the poll's folder;
//   and the reader, the files' names and Wine's `pause` line.

#ifndef POLL_TESTS_CONSOLE_HPP
#define POLL_TESTS_CONSOLE_HPP

#include "runner.hpp"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using Clock = Child::Clock;

// Between two looks at the screen, at the list of windows or at a process.
inline constexpr std::chrono::milliseconds kPollInterval{10};

// This test run's directory (POLL_CONSOLE_RUN), and a file in it. Throws
// where POLL_CONSOLE_RUN is not set.
std::string scratch();
std::string inScratch(const std::string &name);

// The ZIP's files, in a folder whose name has a space in it, as many
// Windows users' folders have.
std::string folder();

// A file, whole; empty where there is none.
std::string readFile(const std::string &path);
void writeFile(const std::filesystem::path &path, const std::string &text);

// A tool that the fixtures or the tests run which is not on PATH, named with
// the Debian package that has it; empty where every one is there.
std::string missingTools();

// How one run of a program ended.
struct Result {
	bool inTime; // exited, or was killed by a signal, by its deadline
	int wstatus; // its wait status, where it did
	std::string output;
	std::string errors;
};

// Whether it exited with status 0 in time.
bool succeeded(const Result &result);

// Whether it could not be started at all: the runner's status 127.
bool notStarted(const Result &result);

std::ostream &operator<<(std::ostream &os, const Result &result);
std::string describe(const Result &result);

// A program started with its standard input on /dev/null and its output
// and errors in files, unlinked. Wine's server and the background services
// that the first Wine program starts keep the streams they are given, for
// as long as they run: they can hold such a file open without keeping
// anyone waiting, as they would with a pipe's end.
class Started {
public:
	explicit Started(const std::vector<std::string> &command,
	                 const std::function<void()> &prepare = {});

	// Its result once it has ended, or at `until`, when it is killed.
	Result finish(Clock::time_point until);

	// Where it has ended, its result.
	std::optional<Result> ended();

	// What it has written so far, both streams.
	[[nodiscard]] std::string written() const;

	Child &child() { return child_; }

private:
	Descriptor null_;
	SharedFile output_;
	SharedFile errors_;
	// After the files, so that it is killed before they close.
	Child child_;
	std::optional<Result> ended_;
};

// Runs `command` to its end, by `until`.
Result run(const std::vector<std::string> &command, Clock::time_point until);
Result run(const std::vector<std::string> &command);

// A step that must succeed by `until`: a failure throws, naming it and
// saying what it wrote.
void step(const std::vector<std::string> &command, Clock::time_point until);
void step(const std::vector<std::string> &command);

// Whether process `pid` runs: it is there, and no zombie.
bool alive(pid_t pid);

// The display, as its fixture left it: its number, the Xvfb that serves it
// and the inode of that Xvfb's socket.
struct Display {
	std::string number;
	pid_t xvfb = -1;
	std::string socket;
};

Display display();

// The socket on which the display's server takes clients.
std::string socketOf(const Display &shown);

// The inode of the file at `path`, as text; empty where there is none.
std::string inodeOf(const std::string &path);

// Why the display is no longer the run's own; empty while it is: its Xvfb
// still runs, and its socket is still the one that Xvfb made. Another X
// server that took the display's number after the run's Xvfb ended has a
// socket of its own.
std::string displayLost();

// What a failure should show of the display: whether it is still the run's
// own, whether it takes clients, tried now, and what Xvfb wrote.
std::string displayState();

// The console windows open on the display; where none could be searched,
// nothing, and `why`.
std::optional<std::vector<std::string>> windows(std::string &why);

// Sets, for every program started from now on, the run's display and its
// authority (DISPLAY, XAUTHORITY) and Wine (useWine).
void useTheRun();

// Sets, for every Wine program started from now on, what the run's Wine
// gets beside its prefix and runtime directory: Wine quiet, no offer to
// install .NET or a browser engine, no menu entries in the user's desktop,
// and English, so that cmd's texts are the same everywhere. TMPDIR stays as
// it is: Wine 10's wineboot aborts when it names another directory.
void useWine();

// Makes Wine's prefix and its runtime directory (WINEPREFIX and
// XDG_RUNTIME_DIR), the latter of mode 700, as Wine's services complain on
// standard error without one. Then starts Wine's server, and one program,
// `first`, on files: the server and the services that the first program
// starts keep the streams they are given, and were those a test's pipes,
// its reader would wait for them to end. All by `until`.
void startWine(const std::vector<std::string> &first, Clock::time_point until);

// Opens and closes one console window, by `until`: Wine's desktop process
// starts with its server's first window, and then takes Wine's keyboard
// focus from it. On a loaded machine, the keys typed into that first window
// were lost; the tests' windows come after this one.
void openTheDesktop(Clock::time_point until);

// Ends the prefix's Wine server, and its services, and waits until it has.
void stopWine();

#endif
