// Black-box tests of poll.exe in a console window, as a Windows user meets
// it: opened by a double-click in Explorer, either itself, in a window that
// closes as soon as it exits, or through run-poll.cmd, whose `pause` holds
// the report on the screen until a key. Wine opens the window on a virtual X
// display, the keys are typed into it as a person types them, and
// read_console.exe, a Windows program of the tests' own, reads back from the
// console's buffer exactly what the window shows. Beside them, the launcher
// runs in Wine's cmd on pipes, as typed there.
//
// The display and Wine come up as CTest fixtures, run by this program too,
// in a directory of the test run's own (runDirectory of POLL_CONSOLE_RUN):
//   console_test --start-display   Xvfb, on a display it finds free;
//   console_test --start-console   the poll's folder, with poll.exe
//                                  (POLL_CONSOLE_PROGRAM) and run-poll.cmd
//                                  (POLL_CONSOLE_LAUNCHER) in it, the reader
//                                  (POLL_CONSOLE_READER), and Wine's prefix
//                                  and server, on that display;
//   console_test --stop-console, --stop-display   end them, and remove it all.
// Every process is started through the runner, and every wait has a
// deadline. A failure says what Wine, Xvfb and the helpers wrote.

#include "output.hpp"
#include "runner.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Wine's first start makes its prefix, which takes a while.
constexpr auto kWineSetUpPatience = std::chrono::seconds(120);

// Under Wine, a console window closes within a tenth of a second once its
// last program has ended. A window still open after ten times that is held
// by a program that waits; one closed within it did not wait.
constexpr auto kHeld = std::chrono::seconds(1);

// Between two looks at the screen or at the list of windows.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// The console window, in characters: tall enough for a whole run through
// the launcher, so that nothing scrolls out of sight. Wine keeps its size in
// the registry as rows in the high word and columns in the low one.
const char *const kWindowSize = "0x00280050"; // 40 rows of 80

// `text`, written to a console, as read_console reads it back: the console
// moves a tab on to the next multiple of 8 columns with spaces, and the
// blanks at the ends of the lines, and the empty lines below the last one
// written, are not told apart from the window's empty rest.
std::string onScreen(const std::string &text)
{
	std::vector<std::string> lines(1);
	for (const char c : text) {
		if (c == '\n')
			lines.emplace_back();
		else if (c == '\t')
			lines.back().append(8 - (lines.back().size() % 8), ' ');
		else
			lines.back() += c;
	}
	std::string screen;
	for (std::string &line : lines)
		screen += line.erase(line.find_last_not_of(' ') + 1) + '\n';
	while (screen.size() >= 2 &&
	       screen.compare(screen.size() - 2, 2, "\n\n") == 0)
		screen.pop_back();
	return screen == "\n" ? "" : screen;
}

// The programs that the set-up and the tests run, with the Debian package
// that has each: a failure to start one names it.
const std::array<std::pair<const char *, const char *>, 5> kTools = {{
    {"Xvfb", "xvfb"},
    {"xdotool", "xdotool"},
    {"wine", "wine"},
    {"wineboot", "wine"},
    {"wineserver", "wine"},
}};

// This test run's directory, under which everything it makes goes.
std::string runDirectory()
{
	const std::string base = environment("POLL_CONSOLE_RUN");
	if (base.empty())
		throw std::runtime_error(
		    "POLL_CONSOLE_RUN is not set: it names the directory of "
		    "the console window's tests, which the fixtures make");
	return ::runDirectory(base);
}

std::string inRun(const std::string &name)
{
	return runDirectory() + "/" + name;
}

// The ZIP's files, in a folder whose name has a space in it, as many
// Windows users' folders have.
std::string folder()
{
	return inRun("poll for Windows");
}

// A file of the run's, whole; empty where there is none.
std::string readFile(const std::string &path)
{
	const std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

void writeFile(const fs::path &path, const std::string &text)
{
	std::ofstream out(path, std::ios::binary);
	out << text;
	if (!out.flush())
		throw std::runtime_error("cannot write " + path.string());
}

// Where `errors` say that a tool could not be started, the package that
// has it; otherwise nothing.
std::string whereToGet(const std::string &errors)
{
	if (errors.rfind(kChildFailed, 0) != 0)
		return "";
	for (const auto &[tool, package] : kTools)
		if (errors.find(std::string("execvp ") + tool + ": ") !=
		    std::string::npos)
			return std::string(" (") + tool +
			       " comes with Debian's " + package + ")";
	return "";
}

struct Outcome {
	bool finished; // exited, or was killed by a signal, in time
	int status;    // the wait status
	std::string output;
	std::string errors;
};

bool succeeded(const Outcome &outcome)
{
	return outcome.finished && WIFEXITED(outcome.status) &&
	       WEXITSTATUS(outcome.status) == 0;
}

std::ostream &operator<<(std::ostream &os, const Outcome &outcome)
{
	if (!outcome.finished)
		os << "still running at its deadline";
	else if (WIFEXITED(outcome.status))
		os << "exit status " << WEXITSTATUS(outcome.status);
	else
		os << "killed by signal " << WTERMSIG(outcome.status);
	if (outcome.finished && WIFEXITED(outcome.status) &&
	    WEXITSTATUS(outcome.status) == 127)
		os << whereToGet(outcome.errors);
	if (!outcome.output.empty())
		os << ", and on standard output:\n" << outcome.output;
	if (!outcome.errors.empty())
		os << ", and on standard error:\n" << outcome.errors;
	return os;
}

std::string describe(const Outcome &outcome)
{
	std::ostringstream os;
	os << outcome;
	return os.str();
}

// A program started with its standard input on /dev/null and its output
// and errors in files, unlinked. Wine's server and the background services
// that the first Wine program starts keep the streams they are given, for
// as long as they run: they can hold such a file open without keeping
// anyone waiting, as they would with a pipe's end.
class Started {
public:
	explicit Started(const std::vector<std::string> &command,
	                 const std::function<void()> &prepare = {})
	{
		null_ = Descriptor(open("/dev/null", O_RDWR));
		if (!null_)
			setUpFailed("open /dev/null");
		closeOnExec(null_);
		child_ = spawn(command, null_.get(), output_.descriptor(),
		               errors_.descriptor(), prepare);
	}

	// Its outcome once it has ended, or at `until`, when it is killed.
	Outcome finish(Clock::time_point until)
	{
		const std::optional<int> status = child_.wait(until);
		child_.kill();
		return {status.has_value(), status.value_or(0),
		        output_.contents(), errors_.contents()};
	}

	// Whether it still runs; where it has ended, its outcome.
	std::optional<Outcome> ended()
	{
		if (!child_)
			return ended_;
		if (const std::optional<int> status = child_.wait(Clock::now()))
			ended_ = Outcome{true, *status, output_.contents(),
			                 errors_.contents()};
		return ended_;
	}

	// What it has written so far, both streams.
	[[nodiscard]] std::string written() const
	{
		return output_.contents() + errors_.contents();
	}

	Child &child() { return child_; }

private:
	Descriptor null_;
	SharedFile output_;
	SharedFile errors_;
	// After the files, so that it is killed before they close.
	Child child_;
	std::optional<Outcome> ended_;
};

// Runs `command` to its end, within `patience`.
Outcome run(const std::vector<std::string> &command,
            Clock::duration patience = kPatience)
{
	Started started(command);
	return started.finish(Clock::now() + patience);
}

// A step that must succeed: a failure throws, naming it and saying what it
// wrote.
void step(const std::vector<std::string> &command,
          Clock::duration patience = kPatience)
{
	const Outcome outcome = run(command, patience);
	if (succeeded(outcome))
		return;
	std::string words;
	for (const std::string &word : command)
		words += word + ' ';
	throw std::runtime_error(words + "failed: " + describe(outcome));
}

// The display's number, the Xvfb that serves it and what it wrote, as the
// display's fixture left them.
struct Display {
	std::string number;
	pid_t xvfb = -1;
	std::string log;
};

// The socket on which Xvfb takes clients, which it removes as it ends.
std::string socketOf(const Display &shown)
{
	return "/tmp/.X11-unix/X" + shown.number;
}

// Whether the Xvfb of the display may still run: its process is there, and
// its socket. It is no child of this process: once ended, it may stay a
// zombie until init reaps it, and killed, it leaves its socket behind.
bool serves(const Display &shown)
{
	return shown.xvfb > 0 && !shown.number.empty() &&
	       (kill(shown.xvfb, 0) == 0 || errno == EPERM) &&
	       fs::exists(socketOf(shown));
}

Display display()
{
	Display shown;
	shown.number = readFile(inRun("display"));
	const std::string pid = readFile(inRun("xvfb.pid"));
	shown.xvfb = pid.empty() ? -1 : std::stoi(pid);
	shown.log = readFile(inRun("xvfb.log"));
	return shown;
}

// What a failure should show of the display: whether Xvfb still runs, and
// what it wrote.
std::string displayState()
{
	const Display shown = display();
	std::string state = "\nThe display :" + shown.number + ": Xvfb " +
	                    (serves(shown) ? "runs" : "has ended");
	const Outcome probed = run({"xdotool", "getdisplaygeometry"});
	state += succeeded(probed)
	             ? " and takes clients"
	             : " and takes no clients (" + describe(probed) + ")";
	if (!shown.log.empty())
		state += ", having written:\n" + shown.log;
	return state;
}

// The environment every Wine program of this run gets: the run's display
// and prefix, Wine quiet, no offer to install .NET or a browser engine, no
// menu entries in the user's desktop, and English, so that cmd's texts are
// the same everywhere. Without a runtime directory of mode 700, Wine's
// services complain on standard error. TMPDIR stays as it is: Wine 10's
// wineboot aborts when it names another directory.
void useTheRun()
{
	const std::string number = display().number;
	const std::array<std::pair<const char *, std::string>, 6> variables = {{
	    {"DISPLAY", ":" + number},
	    {"WINEPREFIX", inRun("prefix")},
	    {"XDG_RUNTIME_DIR", inRun("runtime")},
	    {"WINEDEBUG", "-all"},
	    {"WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d"},
	    {"LC_ALL", "C"},
	}};
	for (const auto &[name, value] : variables)
		if (setenv(name, value.c_str(), 1) != 0)
			setUpFailed(std::string("setenv ") + name);
	if (number.empty())
		throw std::runtime_error("The display's fixture named no "
		                         "display in " +
		                         inRun("display"));
}

// Xvfb, on a display it finds free, which it names once it takes clients;
// it runs on after this process, in a session of its own, away from CTest's
// signals to the fixture, until stopDisplay. An X server resets whenever its
// last client leaves, and a client that connects during the reset can be
// refused: xdotool, which the tests run every few milliseconds, is often the
// last. Wine's desktop process, which connects once for the whole server,
// then starts without its display driver, and no window of that server can
// open again. So Xvfb never resets.
void startDisplay()
{
	const std::string run = runDirectory();
	fs::remove_all(run); // what a killed run of the same name left
	fs::create_directories(run);
	fs::permissions(run, fs::perms::owner_all);

	std::array<int, 2> ends{};
	if (pipe(ends.data()) != 0)
		setUpFailed("pipe");
	const Descriptor number(ends[0]);
	Descriptor named(ends[1]);
	closeOnExec(number);
	closeOnExec(named);
	const Descriptor log(open(inRun("xvfb.log").c_str(),
	                          O_WRONLY | O_CREAT | O_TRUNC, 0600));
	if (!log)
		setUpFailed("open " + inRun("xvfb.log"));
	closeOnExec(log);
	const int keep = named.get();
	Started xvfb({"Xvfb", "-displayfd", std::to_string(keep), "-noreset",
	              "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
	             [keep, to = log.get()] {
		             if (setsid() < 0)
			             childFailed("setsid");
		             if (fcntl(keep, F_SETFD, 0) != 0)
			             childFailed("fcntl");
		             if (dup2(to, STDOUT_FILENO) < 0 ||
		                 dup2(to, STDERR_FILENO) < 0)
			             childFailed("dup2");
	             });
	named.reset();

	// The display's number, then a line end, once it takes clients.
	std::string said;
	bool ended = false; // Xvfb closed its end: it is ending
	const Clock::time_point until = Clock::now() + kPatience;
	while (said.find('\n') == std::string::npos && !ended &&
	       Clock::now() < until) {
		pollfd ready{number.get(), POLLIN, 0};
		const auto left =
		    std::chrono::duration_cast<std::chrono::milliseconds>(
		        until - Clock::now());
		if (poll(&ready, 1, static_cast<int>(left.count()) + 1) <= 0)
			continue;
		std::array<char, 16> buffer{};
		const ssize_t n =
		    read(number.get(), buffer.data(), buffer.size());
		if (n > 0)
			said.append(buffer.data(), static_cast<std::size_t>(n));
		ended = n == 0 || (n < 0 && errno != EINTR);
	}
	if (said.find('\n') == std::string::npos)
		throw std::runtime_error(
		    (ended
		         ? std::string("Xvfb ended without naming a display: ")
		         : "Xvfb named no display within " +
		               std::to_string(kPatience.count()) + " s: ") +
		    describe(xvfb.finish(ended ? until : Clock::now())) +
		    whereToGet(readFile(inRun("xvfb.log"))) +
		    "\nXvfb wrote:\n" + readFile(inRun("xvfb.log")));
	writeFile(inRun("display"), said.substr(0, said.find('\n')));
	writeFile(inRun("xvfb.pid"), std::to_string(xvfb.child().release()));
	setenv("DISPLAY", (":" + display().number).c_str(), 1);
	try {
		step({"xdotool", "getdisplaygeometry"});
	} catch (const std::exception &e) {
		throw std::runtime_error(e.what() + displayState());
	}
}

void stopDisplay()
{
	const Display shown = display();
	if (serves(shown)) {
		kill(shown.xvfb, SIGTERM);
		const Clock::time_point until = Clock::now() + kPatience;
		while (serves(shown) && Clock::now() < until)
			std::this_thread::sleep_for(kPollInterval);
		if (serves(shown))
			kill(shown.xvfb, SIGKILL);
	}
	fs::remove_all(runDirectory());
}

// The console windows open on the display.
std::optional<std::vector<std::string>> windows(std::string &why)
{
	const Outcome found = run({"xdotool", "search", "--onlyvisible",
	                           "--class", "^conhost\\.exe$"});
	// Finding none is exit status 1 and nothing said.
	if (!found.finished || !WIFEXITED(found.status) ||
	    WEXITSTATUS(found.status) > 1 || !found.errors.empty()) {
		why = "xdotool search: " + describe(found) + displayState();
		return std::nullopt;
	}
	std::vector<std::string> ids;
	std::istringstream in(found.output);
	for (std::string id; in >> id;)
		ids.push_back(id);
	return ids;
}

// Wine's server and its services, and the registry: the console
// windows it opens are 40 rows high, and, with no window manager to hand
// Wine the focus, take keys as the X input focus, which the tests set,
// follows them. The server stays until stopWine, so that no test starts it,
// or its services, again.
void startWineServer()
{
	step({"wineserver", "-p"});
	step({"wine", "reg", "add", "HKCU\\Console", "/v", "WindowSize", "/t",
	      "REG_DWORD", "/d", kWindowSize, "/f"},
	     kWineSetUpPatience);
	step({"wine", "reg", "add", R"(HKCU\Software\Wine\X11 Driver)", "/v",
	      "UseTakeFocus", "/t", "REG_SZ", "/d", "N", "/f"});
	// Wine's desktop process starts with the server's first window, and
	// then takes Wine's keyboard focus from it: on a loaded machine, the
	// keys typed into that first window were lost. A window opened and
	// closed here starts it; the tests' windows come after.
	step({"wine", "start", "/wait", "cmd", "/c", "exit"});
	const Clock::time_point until = Clock::now() + kPatience;
	for (std::string why;;) {
		const auto open = windows(why);
		if (open && open->empty())
			break;
		if (Clock::now() >= until)
			throw std::runtime_error(
			    open ? "The first console window did not close"
			         : why);
		std::this_thread::sleep_for(kPollInterval);
	}
}

void stopWineServer()
{
	run({"wineserver", "-k"});
	step({"wineserver", "-w"});
}

void startWine()
{
	const std::array<std::pair<const char *, std::string>, 3> inputs = {{
	    {"POLL_CONSOLE_PROGRAM", folder()},
	    {"POLL_CONSOLE_LAUNCHER", folder()},
	    {"POLL_CONSOLE_READER", runDirectory()},
	}};
	fs::create_directory(folder());
	for (const auto &[name, into] : inputs) {
		const fs::path file = environment(name);
		if (file.empty())
			throw std::runtime_error(std::string(name) +
			                         " is not set");
		fs::copy_file(file, into / file.filename());
		writeFile(inRun(name), file.filename().string());
	}
	fs::create_directory(inRun("prefix"));
	fs::create_directory(inRun("runtime"));
	fs::permissions(inRun("runtime"), fs::perms::owner_all);
	useTheRun();
	try {
		// The prefix is ready once the server that wrote it has
		// ended.
		step({"wineboot", "-i"}, kWineSetUpPatience);
		step({"wineserver", "-w"}, kWineSetUpPatience);
		startWineServer();
		const Outcome paused = run({"wine", "cmd", "/c", "pause"});
		if (!succeeded(paused) || paused.output.empty())
			throw std::runtime_error("wine cmd /c pause: " +
			                         describe(paused));
		writeFile(inRun("pause"), paused.output);
	} catch (const std::exception &e) {
		throw std::runtime_error(e.what() + displayState());
	}
}

void stopWine()
{
	useTheRun();
	stopWineServer();
}

// What a file name is to the set-up and the tests.
struct Session {
	std::string program;  // poll.exe, as named in the folder
	std::string launcher; // run-poll.cmd
	std::string reader;   // read_console.exe's path
	std::string pause;    // what Wine's cmd writes for `pause`
};

const Session &session()
{
	static const Session made = [] {
		useTheRun();
		Session s;
		s.program = readFile(inRun("POLL_CONSOLE_PROGRAM"));
		s.launcher = readFile(inRun("POLL_CONSOLE_LAUNCHER"));
		s.reader = inRun(readFile(inRun("POLL_CONSOLE_READER")));
		s.pause = readFile(inRun("pause"));
		return s;
	}();
	return made;
}

// A file of the poll's folder opened as a double-click in Explorer opens
// it: `start /wait` opens it with a console window of its own (for a .cmd,
// through cmd), waits for it to end and exits with its exit status. Wine
// tells its errors here, into start's log, which a failure shows.
class DoubleClicked {
public:
	// `process` is the program whose console is read: poll.exe, or the
	// cmd that runs the launcher and stays after poll.exe.
	DoubleClicked(std::string file, std::string process)
	    : file_(std::move(file)), process_(std::move(process))
	{
		start();
	}

	DoubleClicked(const DoubleClicked &) = delete;
	DoubleClicked &operator=(const DoubleClicked &) = delete;
	DoubleClicked(DoubleClicked &&) = delete;
	DoubleClicked &operator=(DoubleClicked &&) = delete;

	~DoubleClicked()
	{
		try {
			end();
		} catch (const std::exception &e) {
			ADD_FAILURE() << "could not end what the test left "
			                 "running: "
			              << e.what();
		}
	}

	// Waits for its window to open, the one console window open.
	testing::AssertionResult opensAWindow()
	{
		Clock::time_point until = Clock::now() + kPatience;
		std::string why = "no console window opened";
		for (;;) {
			const auto open = windows(why);
			if (open && open->size() == 1) {
				window_ = open->front();
				return testing::AssertionSuccess();
			}
			// Wine may make a console's X window again as it
			// opens, the old one gone a moment later.
			if (open && open->size() > 1)
				why = std::to_string(open->size()) +
				      " console windows open";
			if (const auto ended = start_->ended()) {
				if (retryOnce(ended->output, ended->errors,
				              false, retried_)) {
					start();
					until = Clock::now() + kPatience;
					continue;
				}
				return testing::AssertionFailure()
				       << "start /wait " << file_
				       << " ended before a window opened: "
				       << *ended << displayState();
			}
			if (Clock::now() >= until)
				return testing::AssertionFailure()
				       << why << "\nstart /wait " << file_
				       << " wrote:\n"
				       << start_->written() << displayState();
			std::this_thread::sleep_for(kPollInterval);
		}
	}

	// Waits until the window shows exactly `screen`. A window whose
	// programs have all ended shows nothing more.
	[[nodiscard]] testing::AssertionResult shows(const std::string &screen)
	{
		const Clock::time_point until = Clock::now() + kPatience;
		std::optional<std::string> shown;
		Outcome last{};
		for (;;) {
			last = screenOf(process_);
			if (succeeded(last)) {
				if (last.output == screen)
					return testing::AssertionSuccess();
				shown = last.output;
			}
			if (Clock::now() >= until ||
			    (!succeeded(last) && !running()))
				break;
			std::this_thread::sleep_for(kPollInterval);
		}
		testing::AssertionResult failure = testing::AssertionFailure();
		failure << "waited for the screen\n" << screen;
		if (shown)
			failure << "but it showed\n" << *shown;
		if (!succeeded(last))
			failure << (shown ? "and then " : "but ")
			        << "read_console " << process_ << ": " << last;
		if (const auto ended = start_->ended())
			failure << "\nstart /wait " << file_ << " ended with "
			        << *ended;
		return failure;
	}

	// Reads the screen once, through the console of `process`.
	[[nodiscard]] static Outcome screenOf(const std::string &process)
	{
		return run({"wine", session().reader, process});
	}

	// Types `keys`, xdotool's names of them, into the window: the one
	// console window open, as Wine may have made its X window again since
	// it opened.
	[[nodiscard]] testing::AssertionResult
	press(const std::vector<std::string> &keys)
	{
		std::string why;
		if (const auto open = windows(why); open && open->size() == 1)
			window_ = open->front();
		std::vector<std::string> command = {
		    "xdotool", "windowfocus", "--sync", window_,
		    "key",     "--delay",     "30"};
		command.insert(command.end(), keys.begin(), keys.end());
		const Outcome typed = run(command);
		if (succeeded(typed) && typed.errors.empty())
			return testing::AssertionSuccess();
		return testing::AssertionFailure()
		       << "xdotool: " << typed << displayState();
	}

	// Whether `start /wait` still waits, that is, the program still runs.
	bool running() { return start_ && !start_->ended(); }

	// Whether its window is open: a console window is, as the tests open
	// one at a time. A search that fails says why, and shows no window.
	[[nodiscard]] static testing::AssertionResult windowOpen()
	{
		std::string why;
		const auto open = windows(why);
		if (!open)
			return testing::AssertionFailure() << why;
		if (open->empty())
			return testing::AssertionFailure()
			       << "no console window is open";
		return testing::AssertionSuccess();
	}

	// Whether its window is known to have closed: a search that fails
	// shows no closing.
	[[nodiscard]] static bool windowClosed()
	{
		std::string why;
		const auto open = windows(why);
		return open && open->empty();
	}

	// Waits, up to `patience`, for the program to exit and its window to
	// close, and checks that it exited with `status`.
	testing::AssertionResult closesWithStatus(int status,
	                                          Clock::duration patience)
	{
		const Clock::time_point until = Clock::now() + patience;
		for (;;) {
			const bool ended = !running();
			const bool closed = windowClosed();
			if (ended && closed)
				break;
			if (Clock::now() >= until)
				return testing::AssertionFailure()
				       << "after "
				       << std::chrono::duration_cast<
				              std::chrono::milliseconds>(
				              patience)
				              .count()
				       << " ms, "
				       << (ended ? "the program had exited"
				                 : "the program was still "
				                   "running")
				       << " and "
				       << (closed
				               ? "its window had closed"
				               : "its window was still open");
			std::this_thread::sleep_for(kPollInterval);
		}
		const std::optional<Outcome> ended = start_->ended();
		if (ended && WIFEXITED(ended->status) &&
		    WEXITSTATUS(ended->status) == status)
			return testing::AssertionSuccess();
		if (!ended)
			return testing::AssertionFailure()
			       << "it had not ended";
		return testing::AssertionFailure()
		       << "it ended with " << *ended;
	}

private:
	// Whatever a failed test leaves running is ended with Wine's server,
	// which then starts again for the next test.
	void end()
	{
		std::string why;
		const auto open = windows(why);
		if (!running() && open && open->empty())
			return;
		stopWineServer();
		start_.reset();
		startWineServer();
	}

	void start()
	{
		start_.reset();
		// Wine's errors are told, for a failure to show; its fixme
		// notes are not.
		start_ = std::make_unique<Started>(
		    std::vector<std::string>{"env", "WINEDEBUG=fixme-all",
		                             "wine", "start", "/wait", file_},
		    [dir = folder()] {
			    if (chdir(dir.c_str()) != 0)
				    childFailed("chdir");
		    });
	}

	std::string file_;
	std::string process_;
	std::unique_ptr<Started> start_;
	bool retried_ = false;
	std::string window_;
};

// A key typed as the answer to one question, then Enter, and what the
// console echoes for it.
struct Answer {
	const char *key; // xdotool's name for it
	const char *echo;
};

// A console shows a typed Ctrl-Z as ^Z.
const Answer kCtrlZ = {"ctrl+z", "^Z"};

// Answers typed one by one, each once its question is on the screen; the
// shares of the report that the last one ends the poll with.
struct TypedRun {
	const char *name;
	std::vector<Answer> answers;
	const char *shares;
};

void PrintTo(const TypedRun &typed, std::ostream *os)
{
	*os << typed.name;
}

std::string rowName(const testing::TestParamInfo<TypedRun> &row)
{
	return row.param.name;
}

// Types the answers of `typed` into the window, each once its question is
// on the screen; the text the window shows after the last.
testing::AssertionResult typeAnswers(DoubleClicked &window,
                                     const TypedRun &typed, std::string &text)
{
	for (const Answer &answer : typed.answers) {
		text += questions(1);
		if (auto shown = window.shows(onScreen(text)); !shown)
			return shown;
		if (auto pressed = window.press({answer.key, "Return"});
		    !pressed)
			return pressed;
		text += std::string(answer.echo) + "\n";
	}
	return testing::AssertionSuccess();
}

// poll.exe opened by itself: its window closes as soon as the last answer
// has ended the poll, too soon for anyone to read the report.
class DoubleClickedPollExe : public testing::TestWithParam<TypedRun> {};

TEST_P(DoubleClickedPollExe, ClosesWithoutWaitingAfterTheLastAnswer)
{
	DoubleClicked poll(session().program, session().program);
	ASSERT_TRUE(poll.opensAWindow());
	std::string text;
	ASSERT_TRUE(typeAnswers(poll, GetParam(), text));
	EXPECT_TRUE(poll.closesWithStatus(0, kHeld));
}

const TypedRun kPollExeRuns[] = {
    {"ShowsTheMenuAndPromptBeforeAnyKey", {{"0", "0"}}, kNoAnswers},
    {"AfterAnAnswerCounted",
     {{"3", "3"}, {"0", "0"}},
     "100 Sotsid, 0 Reform, 0 IRL, 0 Kesk, 0 Vaba, 0 EKRE"},
};

INSTANTIATE_TEST_SUITE_P(Window, DoubleClickedPollExe,
                         testing::ValuesIn(kPollExeRuns), rowName);

// The launcher: the report stays on the screen under the pause's line, the
// window open and cmd waiting, until a key; then the window closes.
class DoubleClickedLauncher : public testing::TestWithParam<TypedRun> {};

TEST_P(DoubleClickedLauncher, HoldsTheReportUntilAKey)
{
	const TypedRun &typed = GetParam();
	DoubleClicked launcher(session().launcher, "cmd.exe");
	ASSERT_TRUE(launcher.opensAWindow());
	std::string text;
	ASSERT_TRUE(typeAnswers(launcher, typed, text));
	const std::string held = onScreen(text + reportLines(typed.shares)) +
	                         onScreen(session().pause);
	ASSERT_TRUE(launcher.shows(held));

	// Shows that nothing happens: the window is given time to close,
	// which it must not take.
	std::this_thread::sleep_for(kHeld);
	EXPECT_TRUE(launcher.running());
	EXPECT_TRUE(launcher.windowOpen());
	EXPECT_TRUE(launcher.shows(held));
	// The poll itself has exited; cmd holds the window.
	const Outcome gone = DoubleClicked::screenOf(session().program);
	EXPECT_EQ(gone.errors, "read_console: no process is named " +
	                           session().program + "\n");

	ASSERT_TRUE(launcher.press({"space"}));
	EXPECT_TRUE(launcher.closesWithStatus(0, kPatience));
}

const TypedRun kLauncherRuns[] = {
    {"AtOnce", {{"0", "0"}}, kNoAnswers},
    {"TypedAnswersAreCounted",
     {{"2", "2"}, {"5", "5"}, {"0", "0"}},
     "50 IRL, 50 Vaba, 0 Reform, 0 Sotsid, 0 Kesk, 0 EKRE"},
    {"CtrlZThenEnterEndsThePollWithItsReport",
     {{"2", "2"}, {"5", "5"}, kCtrlZ},
     "50 IRL, 50 Vaba, 0 Reform, 0 Sotsid, 0 Kesk, 0 EKRE"},
};

INSTANTIATE_TEST_SUITE_P(Window, DoubleClickedLauncher,
                         testing::ValuesIn(kLauncherRuns), rowName);

// The launcher typed by its bare name at Wine's cmd in its folder, as a
// user runs it there, with the answers on a pipe that stays open: the exact
// report, then the pause's line, and cmd waits until a key.
TEST(Poll, LauncherKeepsTheReportUntilAKeyIsPressed)
{
	Poll poll(Channel::Pipe,
	          Poll::Command({"wine", "cmd", "/c", session().launcher}),
	          [dir = folder()] {
		          if (chdir(dir.c_str()) != 0)
			          childFailed("chdir");
	          });
	poll.type("2\n5\n0\n");
	const std::string screen =
	    crlf(questions(3) +
	         reportLines(
	             "50 IRL, 50 Vaba, 0 Reform, 0 Sotsid, 0 Kesk, 0 EKRE")) +
	    session().pause;
	ASSERT_TRUE(poll.waitFor(screen));
	// It has not exited a second after the pause's line: cmd, had it not
	// waited for the key, would have ended long before that.
	EXPECT_TRUE(poll.runsOnAfter(kHeld));
	poll.type("\n");

	const Poll::Outcome outcome = poll.finish();
	EXPECT_EQ(outcome.output, screen);
	EXPECT_TRUE(outcome.exited);
	EXPECT_EQ(outcome.status, 0);
	EXPECT_EQ(outcome.errors, "");
}

// The fixtures' steps, each by the option that runs it.
const std::array<std::pair<std::string_view, void (*)()>, 4> kFixtures = {{
    {"--start-display", startDisplay},
    {"--stop-display", stopDisplay},
    {"--start-console", startWine},
    {"--stop-console", stopWine},
}};

} // namespace

int main(int argc, char **argv)
{
	const std::string_view first = argc == 2 ? *std::next(argv) : "";
	for (const auto &[option, fixture] : kFixtures) {
		if (first != option)
			continue;
		try {
			fixture();
			return 0;
		} catch (const std::exception &e) {
			std::cerr << "console_test " << option << ": "
			          << e.what() << '\n';
			return 1;
		}
	}
	testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
