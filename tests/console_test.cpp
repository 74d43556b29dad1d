// Black-box tests of poll.exe in a console window, as a Windows user meets
// it: opened by a double-click in Explorer, either itself, in a window that
// closes as soon as it exits, or through run-poll.cmd, whose `pause` holds
// the report on the screen until a key. Wine opens the window on a virtual X
// display, the keys are typed into it as a person types them, and
// read_console.exe, a Windows program of the tests' own, reads back from the
// console's buffer exactly what the window shows.
//
// The suite starts everything it needs, once, and ends it all at the end:
// Xvfb on a free display, and Wine with a prefix of its own in a temporary
// directory. It takes its inputs from the environment:
//   POLL_CONSOLE_PROGRAM   the poll.exe to test;
//   POLL_CONSOLE_LAUNCHER  the run-poll.cmd that goes beside it;
//   POLL_CONSOLE_READER    read_console.exe.
// Xvfb, xdotool and Wine must be installed: without them the suite fails.
// Every wait has a deadline.

#include "output.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long any one thing may take: a window to open or close, a screen to
// show what it should, a helper program to run. Long enough for a loaded
// machine; a wait that runs out fails the test.
constexpr auto kPatience = std::chrono::seconds(10);

// Wine's first start makes its prefix, which takes a while.
constexpr auto kWineSetUpPatience = std::chrono::seconds(120);

// How long a window must stay open to show that it waits for a key: under
// Wine, a console window closes within a tenth of a second once its last
// program has ended.
constexpr auto kHeld = std::chrono::seconds(1);

// Between two looks at the screen or at the list of windows.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// What Wine's loader says on standard error when it fails to start a
// program at all, about once in 4,000 runs; that start is made again, once.
const std::string kWineFailedToStart =
    "wine: failed to map the shared user data";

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

[[noreturn]] void setUpFailed(const std::string &step)
{
	throw std::system_error(errno, std::generic_category(), step);
}

int closeOnExec(int fd)
{
	if (fd < 0 || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
		setUpFailed("FD_CLOEXEC");
	return fd;
}

// An unlinked file in `dir` for a helper's output: unlike a pipe, it cannot
// be held open by Wine's background processes, nor fill up.
int scratchFile(const std::string &dir)
{
	std::string path = dir + "/output-XXXXXX";
	const int fd = mkstemp(path.data());
	if (fd < 0)
		setUpFailed("mkstemp " + path);
	unlink(path.c_str());
	return closeOnExec(fd);
}

std::string contents(int fd)
{
	std::string text;
	std::array<char, 4096> buffer{};
	ssize_t n = 0;
	while ((n = pread(fd, buffer.data(), buffer.size(),
	                  static_cast<off_t>(text.size()))) > 0)
		text.append(buffer.data(), static_cast<std::size_t>(n));
	return text;
}

// What the child writes on its standard error when it cannot start the
// program, with the cause, before it exits with status 127.
const char *const kCannotStart = "console_test: cannot start ";

// What the suite needs, for a failure to name when one cannot be started.
const char *const kNeeds = "The suite needs Xvfb, xdotool and Wine; on Debian: "
                           "apt-get install xvfb xdotool wine wine64";

// Starts `command` in `dir` (here, if empty), its standard input on
// /dev/null, its standard output and error on `out` and `err` (/dev/null
// where negative). `inherited`, if not negative, is a descriptor the program
// keeps.
pid_t spawn(const std::vector<std::string> &command, int out, int err,
            const std::string &dir = "", int inherited = -1)
{
	std::vector<std::string> words = command;
	std::vector<char *> argv;
	argv.reserve(words.size() + 1);
	for (std::string &word : words)
		argv.push_back(word.data());
	argv.push_back(nullptr);
	const std::string failed = kCannotStart + command.front() + ": ";

	const pid_t pid = fork();
	if (pid < 0)
		setUpFailed("fork");
	if (pid != 0)
		return pid;
	const int null = open("/dev/null", O_RDWR);
	if (null < 0 || dup2(null, STDIN_FILENO) < 0 ||
	    dup2(out < 0 ? null : out, STDOUT_FILENO) < 0 ||
	    dup2(err < 0 ? null : err, STDERR_FILENO) < 0)
		_exit(127);
	if ((!dir.empty() && chdir(dir.c_str()) != 0) ||
	    (inherited >= 0 && fcntl(inherited, F_SETFD, 0) != 0))
		_exit(127);
	execvp(argv[0], argv.data());
	const std::string line = failed + std::strerror(errno) + "\n";
	[[maybe_unused]] const ssize_t written =
	    write(STDERR_FILENO, line.data(), line.size());
	_exit(127);
}

// Waits for `pid` to end, until `deadline`; its wait status if it did.
std::optional<int> waitUntil(pid_t pid, Clock::time_point deadline)
{
	for (;;) {
		int status = 0;
		const pid_t ended = waitpid(pid, &status, WNOHANG);
		if (ended == pid)
			return status;
		if (ended < 0 && errno != EINTR)
			setUpFailed("waitpid");
		if (Clock::now() >= deadline)
			return std::nullopt;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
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
	if (!outcome.errors.empty())
		os << ", and on standard error:\n" << outcome.errors;
	return os;
}

// The suite's own directory, under which every file it makes goes.
std::string root; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// Runs `command` to its end, or kills it at `deadline`. With `quiet`, its
// output goes to /dev/null: Wine's background processes, which the first
// program started after the server starts, keep the streams they are given.
Outcome run(const std::vector<std::string> &command, Clock::time_point deadline,
            bool quiet = false)
{
	const int out = quiet ? -1 : scratchFile(root);
	const int err = quiet ? -1 : scratchFile(root);
	const pid_t pid = spawn(command, out, err);
	const std::optional<int> status = waitUntil(pid, deadline);
	if (!status) {
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
	}
	Outcome result{status.has_value(), status.value_or(0), "", ""};
	if (!quiet) {
		result.output = contents(out);
		result.errors = contents(err);
		close(out);
		close(err);
	}
	return result;
}

Outcome run(const std::vector<std::string> &command, bool quiet = false)
{
	return run(command, Clock::now() + kPatience, quiet);
}

// A step of the suite's set-up, `command`, that failed: it fails the whole
// suite.
testing::AssertionResult stepFailed(const std::vector<std::string> &command,
                                    const Outcome &result)
{
	if (result.finished && WIFEXITED(result.status) &&
	    WEXITSTATUS(result.status) == 127 &&
	    result.errors.rfind(kCannotStart, 0) == 0)
		return testing::AssertionFailure() << result.errors << kNeeds;
	testing::AssertionResult failure = testing::AssertionFailure();
	for (const std::string &word : command)
		failure << word << ' ';
	return failure << "failed: " << result;
}

testing::AssertionResult step(const std::vector<std::string> &command,
                              Clock::duration patience = kPatience,
                              bool quiet = false)
{
	const Outcome result = run(command, Clock::now() + patience, quiet);
	if (succeeded(result))
		return testing::AssertionSuccess();
	return stepFailed(command, result);
}

std::string environment(const char *name)
{
	const char *const value = std::getenv(name);
	return value == nullptr ? "" : value;
}

// What the suite has started, for the tests to use and for the end to stop.
struct Session {
	std::string folder;  // the poll's folder, as unpacked from the ZIP
	std::string program; // poll.exe, as named there
	std::string launcher;
	std::string reader;
	std::string pause; // the line Wine's cmd shows for `pause`
	pid_t xvfb = -1;
	bool wine = false; // a Wine server may be running
};

Session session; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// Starts Wine's server, and through a first program its background
// services, on /dev/null, and sets how the console windows it opens look and
// take keys. The server outlasts the short gaps between the suite's
// programs, so that the services are not started again on a test's files;
// should the suite be killed, it ends, and its services with it, half a
// minute after the last Wine program has ended.
testing::AssertionResult startWine()
{
	session.wine = true;
	testing::AssertionResult started =
	    step({"wineserver", "-p30"}, kPatience, true);
	if (!started)
		return started;
	started =
	    step({"wine", "reg", "add", "HKCU\\Console", "/v", "WindowSize",
	          "/t", "REG_DWORD", "/d", kWindowSize, "/f"},
	         kWineSetUpPatience, true);
	if (!started)
		return started;
	// With no window manager to hand Wine the focus, Wine would take
	// keys only for the window it last activated itself; so it follows
	// the X input focus, which the tests set, instead.
	return step({"wine", "reg", "add", R"(HKCU\Software\Wine\X11 Driver)",
	             "/v", "UseTakeFocus", "/t", "REG_SZ", "/d", "N", "/f"},
	            kPatience, true);
}

void stopWine()
{
	if (!session.wine)
		return;
	session.wine = false;
	run({"wineserver", "-k"}, true);
	run({"wineserver", "-w"}, true);
}

// Starts Xvfb on a display it finds free, and names that display in DISPLAY.
testing::AssertionResult startDisplay()
{
	std::array<int, 2> ends{};
	if (pipe(ends.data()) != 0)
		setUpFailed("pipe");
	closeOnExec(ends[0]);
	closeOnExec(ends[1]);
	const int log = scratchFile(root);
	session.xvfb =
	    spawn({"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen",
	           "0", "1280x800x24", "-nolisten", "tcp"},
	          log, log, "", ends[1]);
	close(ends[1]);

	// The display's number, then a line end, once it takes clients.
	std::string number;
	const Clock::time_point deadline = Clock::now() + kPatience;
	while (number.find('\n') == std::string::npos) {
		const auto left =
		    std::chrono::duration_cast<std::chrono::milliseconds>(
		        deadline - Clock::now());
		pollfd ready{ends[0], POLLIN, 0};
		if (left.count() <= 0 ||
		    poll(&ready, 1, static_cast<int>(left.count())) <= 0)
			break;
		std::array<char, 16> buffer{};
		const ssize_t n = read(ends[0], buffer.data(), buffer.size());
		if (n <= 0)
			break;
		number.append(buffer.data(), static_cast<std::size_t>(n));
	}
	close(ends[0]);
	const std::string errors = contents(log);
	close(log);
	if (number.find('\n') == std::string::npos)
		return testing::AssertionFailure()
		       << (errors.rfind(kCannotStart, 0) == 0
		               ? errors + kNeeds
		               : "Xvfb named no display: " + errors);
	number.erase(number.find('\n'));
	setenv("DISPLAY", (":" + number).c_str(), 1);
	return testing::AssertionSuccess();
}

void stopDisplay()
{
	if (session.xvfb < 0)
		return;
	kill(session.xvfb, SIGTERM);
	if (!waitUntil(session.xvfb, Clock::now() + kPatience)) {
		kill(session.xvfb, SIGKILL);
		waitpid(session.xvfb, nullptr, 0);
	}
	session.xvfb = -1;
}

std::string makeDirectory(const std::string &path)
{
	if (mkdir(path.c_str(), 0700) != 0)
		setUpFailed("mkdir " + path);
	return path;
}

class WineOnAVirtualDisplay : public testing::Environment {
public:
	// A step that throws fails the suite, and the end still stops what
	// had been started.
	void SetUp() override
	{
		try {
			setUp();
		} catch (const std::exception &error) {
			FAIL() << error.what();
		}
	}

	void TearDown() override
	{
		stopWine();
		stopDisplay();
		if (!root.empty()) {
			std::error_code ignored;
			std::filesystem::remove_all(root, ignored);
		}
	}

private:
	static void setUp()
	{
		const std::pair<const char *, const char *> inputs[] = {
		    {"POLL_CONSOLE_PROGRAM", "the poll.exe to test"},
		    {"POLL_CONSOLE_LAUNCHER", "the run-poll.cmd beside it"},
		    {"POLL_CONSOLE_READER", "read_console.exe"},
		};
		for (const auto &[name, what] : inputs)
			if (environment(name).empty())
				FAIL()
				    << name << " is not set: it names " << what;

		std::string path = testing::TempDir() + "poll-console-XXXXXX";
		if (mkdtemp(path.data()) == nullptr)
			setUpFailed("mkdtemp " + path);
		root = path;

		// The ZIP's files, in a folder whose name has a space in it,
		// as many Windows users' folders have.
		namespace fs = std::filesystem;
		session.folder = makeDirectory(root + "/poll for Windows");
		const fs::path program = environment("POLL_CONSOLE_PROGRAM");
		const fs::path launcher = environment("POLL_CONSOLE_LAUNCHER");
		session.program = program.filename().string();
		session.launcher = launcher.filename().string();
		fs::copy_file(program, session.folder + "/" + session.program);
		fs::copy_file(launcher,
		              session.folder + "/" + session.launcher);
		session.reader =
		    fs::absolute(environment("POLL_CONSOLE_READER")).string();
		ASSERT_TRUE(fs::is_regular_file(session.reader))
		    << "POLL_CONSOLE_READER: no file " << session.reader;

		ASSERT_TRUE(startDisplay());
		ASSERT_TRUE(step({"xdotool", "getdisplaygeometry"}));

		// Wine quiet, in a prefix of its own, with no offer to
		// install .NET or a browser engine and no menu entries in the
		// user's desktop. Without a runtime directory of mode 700, its
		// services complain on standard error. TMPDIR stays as it is:
		// Wine 10's wineboot aborts when it names another directory.
		setenv("WINEPREFIX", makeDirectory(root + "/prefix").c_str(),
		       1);
		setenv("WINEDEBUG", "-all", 1);
		setenv("WINEDLLOVERRIDES",
		       "mscoree,mshtml=;winemenubuilder.exe=d", 1);
		setenv("XDG_RUNTIME_DIR", makeDirectory(root + "/run").c_str(),
		       1);

		// The prefix is ready once the server that wrote it has
		// ended.
		session.wine = true;
		ASSERT_TRUE(step({"wineboot", "-i"}, kWineSetUpPatience));
		ASSERT_TRUE(step({"wineserver", "-w"}, kWineSetUpPatience));
		ASSERT_TRUE(startWine());

		// cmd's texts are Wine's own, in its language.
		const Outcome paused = run({"wine", "cmd", "/c", "pause"});
		ASSERT_TRUE(succeeded(paused))
		    << "wine cmd /c pause: " << paused;
		session.pause = onScreen(paused.output);
		ASSERT_NE(session.pause, "")
		    << "Wine's cmd wrote nothing for pause";
	}
};

// GoogleTest takes ownership of its environments.
const testing::Environment *const kWine = testing::AddGlobalTestEnvironment(
    new WineOnAVirtualDisplay); // NOLINT(cppcoreguidelines-owning-memory)

// The console windows open on the display.
std::optional<std::vector<std::string>> windows(std::string &why)
{
	const Outcome found = run({"xdotool", "search", "--onlyvisible",
	                           "--class", "^conhost\\.exe$"});
	// Finding none is exit status 1 and nothing said.
	if (!found.finished || !WIFEXITED(found.status) ||
	    WEXITSTATUS(found.status) > 1 || !found.errors.empty()) {
		std::ostringstream os;
		os << "xdotool search: " << found;
		why = os.str();
		return std::nullopt;
	}
	std::vector<std::string> ids;
	std::istringstream in(found.output);
	for (std::string id; in >> id;)
		ids.push_back(id);
	return ids;
}

// A file of the poll's folder opened as a double-click in Explorer opens
// it: `start /wait` opens it with a console window of its own (for a .cmd,
// through cmd), waits for it to end and exits with its exit status.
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
		} catch (...) {
			ADD_FAILURE()
			    << "could not end what the test left running";
		}
		close(log_);
	}

	// Waits for its window to open.
	testing::AssertionResult opensAWindow()
	{
		const Clock::time_point deadline = Clock::now() + kPatience;
		std::string why = "no console window opened";
		for (;;) {
			const auto open = windows(why);
			if (open && open->size() == 1) {
				window_ = open->front();
				return testing::AssertionSuccess();
			}
			if (open && open->size() > 1)
				return testing::AssertionFailure()
				       << open->size()
				       << " console windows opened";
			if (!running()) {
				const std::string log = contents(log_);
				if (log.rfind(kWineFailedToStart, 0) == 0 &&
				    !restarted_) {
					restarted_ = true;
					start();
					continue;
				}
				return testing::AssertionFailure()
				       << "start /wait " << file_
				       << " ended before a window opened: "
				       << describeExit() << log;
			}
			if (Clock::now() >= deadline)
				return testing::AssertionFailure() << why;
			std::this_thread::sleep_for(kPollInterval);
		}
	}

	// Waits until the window shows exactly `screen`. A window whose
	// programs have all ended shows nothing more.
	[[nodiscard]] testing::AssertionResult shows(const std::string &screen)
	{
		const Clock::time_point deadline = Clock::now() + kPatience;
		std::optional<std::string> shown;
		Outcome last{};
		for (;;) {
			last = screenOf(process_);
			if (succeeded(last)) {
				if (last.output == screen)
					return testing::AssertionSuccess();
				shown = last.output;
			}
			if (Clock::now() >= deadline ||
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
		if (!running())
			failure << "\nstart /wait " << file_ << " ended with "
			        << describeExit() << contents(log_);
		return failure;
	}

	// Reads the screen once, through the console of `process`.
	[[nodiscard]] static Outcome screenOf(const std::string &process)
	{
		return run({"wine", session.reader, process});
	}

	// Types `keys`, xdotool's names of them, into the window.
	[[nodiscard]] testing::AssertionResult
	press(const std::vector<std::string> &keys) const
	{
		std::vector<std::string> command = {
		    "xdotool", "windowfocus", "--sync", window_,
		    "key",     "--delay",     "30"};
		command.insert(command.end(), keys.begin(), keys.end());
		const Outcome typed = run(command);
		if (succeeded(typed) && typed.errors.empty())
			return testing::AssertionSuccess();
		return testing::AssertionFailure() << "xdotool: " << typed;
	}

	// Whether `start /wait` still waits, that is, the program still runs.
	bool running()
	{
		if (pid_ < 0)
			return false;
		const std::optional<int> status = waitUntil(pid_, Clock::now());
		if (!status)
			return true;
		pid_ = -1;
		status_ = *status;
		return false;
	}

	[[nodiscard]] bool windowOpen() const
	{
		std::string why;
		const auto open = windows(why);
		return !open || std::find(open->begin(), open->end(),
		                          window_) != open->end();
	}

	// Waits for the program to exit and its window to close, and checks
	// that it exited with `status`.
	testing::AssertionResult closesWithStatus(int status)
	{
		const Clock::time_point deadline = Clock::now() + kPatience;
		for (;;) {
			const bool ended = !running();
			const bool closed = !windowOpen();
			if (ended && closed)
				break;
			if (Clock::now() >= deadline)
				return testing::AssertionFailure()
				       << "after " << kPatience.count()
				       << " s, "
				       << (ended ? "the program had exited"
				                 : "the program was still "
				                   "running")
				       << " and "
				       << (closed
				               ? "its window had closed"
				               : "its window was still open");
			std::this_thread::sleep_for(kPollInterval);
		}
		if (WIFEXITED(status_) && WEXITSTATUS(status_) == status)
			return testing::AssertionSuccess();
		return testing::AssertionFailure()
		       << "it ended with " << describeExit();
	}

private:
	// Whatever a failed test leaves running is ended with Wine itself,
	// which then starts again for the next test.
	void end()
	{
		std::string why;
		const auto open = windows(why);
		if (!running() && open && open->empty())
			return;
		stopWine();
		if (pid_ > 0 && !waitUntil(pid_, Clock::now() + kPatience)) {
			kill(pid_, SIGKILL);
			waitpid(pid_, nullptr, 0);
		}
		pid_ = -1;
		EXPECT_TRUE(startWine());
	}

	void start()
	{
		if (log_ >= 0)
			close(log_);
		log_ = scratchFile(root);
		pid_ = spawn({"wine", "start", "/wait", file_}, log_, log_,
		             session.folder);
	}

	[[nodiscard]] std::string describeExit() const
	{
		std::ostringstream os;
		os << Outcome{true, status_, "", ""} << '\n';
		return os.str();
	}

	std::string file_;
	std::string process_;
	pid_t pid_ = -1;
	int status_ = 0;
	int log_ = -1; // start's standard output and error
	bool restarted_ = false;
	std::string window_;
};

TEST(DoubleClickedPollExe, ShowsTheMenuAndPromptBeforeAnyKey)
{
	DoubleClicked poll(session.program, session.program);
	ASSERT_TRUE(poll.opensAWindow());
	EXPECT_TRUE(poll.shows(onScreen(questions(1))));
	ASSERT_TRUE(poll.press({"0", "Return"}));
	EXPECT_TRUE(poll.closesWithStatus(0));
}

TEST(DoubleClickedPollExe, ClosesWithoutWaitingAfterTheLastAnswer)
{
	DoubleClicked poll(session.program, session.program);
	ASSERT_TRUE(poll.opensAWindow());
	ASSERT_TRUE(poll.shows(onScreen(questions(1))));
	ASSERT_TRUE(poll.press({"3", "Return"}));
	ASSERT_TRUE(poll.shows(onScreen(questions(1) + "3\n" + questions(1))));
	ASSERT_TRUE(poll.press({"0", "Return"}));
	EXPECT_TRUE(poll.closesWithStatus(0));
}

TEST(DoubleClickedLauncher, HoldsTheReportUntilAKey)
{
	DoubleClicked launcher(session.launcher, "cmd.exe");
	ASSERT_TRUE(launcher.opensAWindow());
	ASSERT_TRUE(launcher.shows(onScreen(questions(1))));
	ASSERT_TRUE(launcher.press({"0", "Return"}));
	const std::string held =
	    onScreen(questions(1) + "0\n" + reportLines(kNoAnswers)) +
	    session.pause;
	ASSERT_TRUE(launcher.shows(held));

	// Shows that nothing happens: the window is given time to close,
	// which it must not take.
	std::this_thread::sleep_for(kHeld);
	EXPECT_TRUE(launcher.running());
	EXPECT_TRUE(launcher.windowOpen());
	EXPECT_TRUE(launcher.shows(held));
	// The poll itself has exited; cmd holds the window.
	const Outcome gone = DoubleClicked::screenOf(session.program);
	EXPECT_EQ(gone.errors, "read_console: no process is named " +
	                           session.program + "\n");

	ASSERT_TRUE(launcher.press({"space"}));
	EXPECT_TRUE(launcher.closesWithStatus(0));
}

// A key typed as the answer to one question, then Enter, and what the
// console echoes for it.
struct Answer {
	const char *key; // xdotool's name for it
	const char *echo;
};

// A console shows a typed Ctrl-Z as ^Z.
const Answer kCtrlZ = {"ctrl+z", "^Z"};

// Answers typed one by one, each once its question is on the screen, in a
// window opened through the launcher.
struct TypedRun {
	const char *name;
	std::vector<Answer> answers;
	const char *shares;
};

void PrintTo(const TypedRun &typed, std::ostream *os)
{
	*os << typed.name;
}

class TypedRuns : public testing::TestWithParam<TypedRun> {};

TEST_P(TypedRuns, ShowTheMenusEchoesReportAndPause)
{
	const TypedRun &typed = GetParam();
	DoubleClicked launcher(session.launcher, "cmd.exe");
	ASSERT_TRUE(launcher.opensAWindow());
	std::string text;
	for (const Answer &answer : typed.answers) {
		text += questions(1);
		ASSERT_TRUE(launcher.shows(onScreen(text)));
		ASSERT_TRUE(launcher.press({answer.key, "Return"}));
		text += std::string(answer.echo) + "\n";
	}
	text += reportLines(typed.shares);
	ASSERT_TRUE(launcher.shows(onScreen(text) + session.pause));
	ASSERT_TRUE(launcher.press({"space"}));
	EXPECT_TRUE(launcher.closesWithStatus(0));
}

const TypedRun kTypedRuns[] = {
    {"TypedAnswersAreCounted",
     {{"2", "2"}, {"5", "5"}, {"0", "0"}},
     "50 IRL, 50 Vaba, 0 Reform, 0 Sotsid, 0 Kesk, 0 EKRE"},
    {"CtrlZThenEnterEndsThePollWithItsReport",
     {{"2", "2"}, {"5", "5"}, kCtrlZ},
     "50 IRL, 50 Vaba, 0 Reform, 0 Sotsid, 0 Kesk, 0 EKRE"},
};

INSTANTIATE_TEST_SUITE_P(DoubleClickedLauncher, TypedRuns,
                         testing::ValuesIn(kTypedRuns),
                         [](const testing::TestParamInfo<TypedRun> &row) {
	                         return row.param.name;
                         });

} // namespace
