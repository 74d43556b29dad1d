// Runs the built poll as a black box: its standard input and output on pipes,
// as a script meets it, or on a pseudo-terminal, as a person does. Every run
// has a deadline, so a program that hangs or forgets to flush fails the test
// instead of stalling it. Only POSIX and XSI interfaces are used.

#ifndef POLL_TESTS_RUNNER_HPP
#define POLL_TESTS_RUNNER_HPP

#include <gtest/gtest.h>

#include <sys/types.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// How the program meets its caller: both ways on pipes, as a script; both
// ways on a terminal, as a person; or answers from a pipe and its output on
// a terminal, as `cat answers | poll` in a window.
enum class Channel : std::uint8_t { Pipe, Terminal, PipeToTerminal };

void PrintTo(Channel channel, std::ostream *os);

// The channel's name in a test's name: "Pipe", "Terminal", "PipeToTerminal".
std::string channelName(Channel channel);

// The program the tests run is this build's own poll, unless the environment
// names another:
//   POLL_TEST_PROGRAM    its path (a packaged poll, say);
//   POLL_TEST_EMULATOR   a program to start it through (wine, for a poll.exe);
//   POLL_TEST_LINE_END   CRLF for a Windows program, whose text streams end
//                        every line, standard error's too, with CR LF.
// Wine finds the prefix that the test run's Wine fixture made where
// WINEPREFIX and XDG_RUNTIME_DIR name it (tests/CMakeLists.txt sets them).

// The path of the program under test; the emulator to start it through,
// empty where the environment names none.
std::string programPath();
std::string emulator();

// Whether the program is a Windows program: some tests cannot hold there.
bool windowsProgram();

// The value of the environment variable `name`; empty where it is not set.
std::string environment(const char *name);

// Long enough for a slow, sanitized build, or a console window to open on a
// loaded machine; short enough to fail a hang fast. Every run of a program
// and every wait of the tests ends within it.
inline constexpr std::chrono::seconds kPatience{10};

// What Wine's loader says on standard error when it fails to start a
// program at all, about 3 runs in 12,000: a run that failed so, and wrote
// nothing on standard output, is made once more (retryOnce).
inline const std::string kWineFailedToStart =
    "wine: failed to map the shared user data";

// Whether a run that wrote `output` and `errors` is to be made again: it
// is, once, where Wine's loader failed to start it (kWineFailedToStart on
// standard error, nothing on standard output). Lines may stand before it:
// Debian's wine says there that wine32 is missing, and where WINEDEBUG
// shows Wine's errors, their channel begins the line. Its caller gives the
// new run a fresh deadline. Where `writesAlways`, the program is
// one that writes on one stream or the other before it ends, whatever
// happens, as the poll and the launcher do, and under Wine
// (POLL_TEST_EMULATOR) a run that wrote nothing at all is taken for one
// that Wine did not start either: Wine ends such a run with status 1 in a
// few milliseconds, about 2 runs in 11,000 under load, cause unknown.
// `retried` records that it was, and standard error says so, for the test's
// output; any other failure stands, and so does a second one.
bool retryOnce(const std::string &output, const std::string &errors,
               bool writesAlways, bool &retried);

// A set-up step of the harness failed: throws std::system_error, naming it
// and errno's cause.
[[noreturn]] void setUpFailed(const std::string &step);

// `text` with each "\n" as "\r\n".
std::string crlf(const std::string &text);

// `text`, written with "\n" for a line end, as the program writes it.
std::string inLines(const std::string &text);

// How the child tells the test that it could not start the program (or any
// other that spawn starts): a line
// on standard error that begins with this, and exit status 127.
inline const std::string kChildFailed = "runner: cannot start the program: ";

// Ends the child, where a step of starting the program has failed, with that
// line naming `step` (and `more` after it) and errno's cause. For `prepare`,
// below; like it, it allocates nothing.
[[noreturn]] void childFailed(std::string_view step,
                              std::string_view more = {}) noexcept;

// An open file descriptor, closed when its owner is done with it: any
// throw then closes it too. Move-only, as it has one owner.
class Descriptor {
public:
	Descriptor() = default;
	explicit Descriptor(int fd) noexcept;
	Descriptor(const Descriptor &) = delete;
	Descriptor &operator=(const Descriptor &) = delete;
	Descriptor(Descriptor &&other) noexcept;
	Descriptor &operator=(Descriptor &&other) noexcept;
	~Descriptor();

	[[nodiscard]] int get() const noexcept { return fd_; }
	explicit operator bool() const noexcept { return fd_ >= 0; }

	// Closes it now.
	void reset() noexcept;

private:
	int fd_ = -1;
};

// A started child process. Unless it has been reaped, it is killed with
// SIGKILL and reaped when its owner is done with it, on a throw too.
// Move-only, as it has one owner.
class Child {
public:
	using Clock = std::chrono::steady_clock;

	Child() = default;
	explicit Child(pid_t pid) noexcept;
	Child(const Child &) = delete;
	Child &operator=(const Child &) = delete;
	Child(Child &&other) noexcept;
	Child &operator=(Child &&other) noexcept;
	~Child();

	// Whether it has been started and not yet reaped.
	explicit operator bool() const noexcept { return pid_ > 0; }

	// Reaps it if it exits by `until`; its wait status, then. Throws if it
	// cannot be waited for.
	std::optional<int> wait(Clock::time_point until);

	// Kills it with SIGKILL and reaps it, waiting up to kPatience; it is
	// no longer kept after that, reaped or not.
	void kill() noexcept;

	// Gives it up, to outlive its owner: a daemon that a test fixture
	// starts and a later one stops. Its process id.
	pid_t release() noexcept;

private:
	pid_t pid_ = -1;
};

// Where the parent may have changed them, the signals that a program in the
// tests meets, or that a service manager or a runtime may ignore or block.
// A started program has none of them blocked, and all at their default
// actions.
inline constexpr std::array kSignals = {SIGHUP,  SIGINT,  SIGPIPE, SIGQUIT,
                                        SIGTERM, SIGTTIN, SIGTTOU, SIGXFSZ};

// Starts `command` (its first word found as a shell finds it, on PATH) as a
// shell would, whatever the parent left: with `in`, `out` and `err` as its
// standard input, output and error, no signal blocked and kSignals at their
// default actions; with `terminal`, `in` is a terminal that becomes its
// controlling one, as at a login. The child allocates nothing: `prepare`
// runs in it just before the program starts, and may put something else at
// a standard descriptor or change how the program meets signals; where it
// fails, it calls childFailed, and should it throw, the child ends as
// childFailed ends it. The harness's own descriptors are closed on exec.
Child spawn(const std::vector<std::string> &command, int in, int out, int err,
            const std::function<void()> &prepare = {}, bool terminal = false);

// Marks `fd` to be closed in every program started: an open end of a pipe
// there would keep it from ever ending. Throws if it cannot.
void closeOnExec(const Descriptor &fd);

// The two ends of a pipe.
struct Pipe {
	Descriptor read;
	Descriptor write;
};

// A new pipe, both ends closed on exec. Throws if it cannot make one.
Pipe makePipe();

// A new terminal: the harness's side of it and the program's.
struct Terminal {
	Descriptor master;
	Descriptor side;
};

// A new terminal, neither side controlling, both closed on exec. Throws if
// it cannot open one.
Terminal openTerminal();

// Everything the file at `fd` holds, whatever its offset.
std::string contents(const Descriptor &fd);

// One run of the program. Its standard error is always a pipe, so that
// anything it writes there is seen.
class Poll {
public:
	// A command to run instead of the program: its first word is found
	// as a shell finds it, on PATH.
	class Command {
	public:
		explicit Command(std::vector<std::string> words);
		[[nodiscard]] const std::vector<std::string> &words() const;

	private:
		std::vector<std::string> words_;
	};

	// The program is started as spawn starts it, `prepare` with it.
	explicit Poll(Channel channel,
	              const std::vector<std::string> &args = {},
	              std::function<void()> prepare = {});
	Poll(Channel channel, const Command &command,
	     std::function<void()> prepare = {});

	Poll(const Poll &) = delete;
	Poll &operator=(const Poll &) = delete;
	Poll(Poll &&) = delete;
	Poll &operator=(Poll &&) = delete;
	~Poll() = default;

	// Sends text to the program's input as if typed.
	void type(const std::string &text);

	// Ends the input: a pipe is closed, a person at a terminal types the
	// end-of-file character.
	void endInput();

	// Closes the reading end of a piped output, as a reader that quits.
	void stopReading();

	// Closes the terminal, as a window that is closed or a lost ssh
	// connection: the program's writes to it fail from then on. Where it
	// is the program's controlling terminal (Channel::Terminal), SIGHUP
	// ends the program too, unless `prepare` has it ignored.
	void hangUp();

	// Waits until the program has written exactly `expected` so far.
	// Fails at once on a byte that differs, and at the deadline if the
	// text never arrives. Whether the program then waits for input is
	// for what the test types next, and the output after it, to show.
	testing::AssertionResult waitFor(const std::string &expected);

	// Listens to the program for `wait`, within the deadline, and holds if
	// it has not exited by then.
	testing::AssertionResult runsOnAfter(std::chrono::milliseconds wait);

	struct Outcome {
		std::string output;
		std::string errors;
		bool exited;
		int status; // the exit status, or the signal that ended it
	};

	// Reads everything the program writes until it exits.
	Outcome finish();

private:
	using Clock = Child::Clock;

	void start();
	// Whether it started the program again.
	bool restartIfTheEmulatorFailed();
	void closeInput();
	// Until `until`, or, where it is not given, the run's deadline, that
	// of a new run once restarted.
	void pump(const std::function<bool()> &done,
	          std::optional<Clock::time_point> until = std::nullopt);
	void send();

	Channel channel_;
	std::vector<std::string> command_;
	std::function<void()> prepare_;
	Clock::time_point deadline_;
	Descriptor in_;
	Descriptor out_;
	Descriptor err_;
	// After the descriptors, so that it is killed before they close.
	Child child_;
	std::optional<int> wstatus_; // once reaped
	std::string pending_;        // typed, not yet sent
	std::string sent_;
	bool inputEnded_ = false; // a pipe's, closed by endInput
	bool restarted_ = false;
	std::string output_;
	std::string errors_;
};

// An unlinked temporary file that the test and the program share: one open
// file and one offset, as a script and the commands it runs share the
// script's standard input.
class SharedFile {
public:
	// Holds `text`, with the offset at its start.
	explicit SharedFile(const std::string &text = "");

	// A `prepare` that puts the file at the program's descriptor `fd`.
	[[nodiscard]] std::function<void()> at(int fd) const;

	// What is left to read from the shared offset on; reads it.
	[[nodiscard]] std::string rest() const;

	// Everything the file holds, whatever the offset.
	[[nodiscard]] std::string contents() const;

	// Its descriptor, to put at a program's standard output or error.
	[[nodiscard]] int descriptor() const { return fd_.get(); }

private:
	Descriptor fd_;
};

#endif
