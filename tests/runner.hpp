// Runs the built poll as a black box: its standard input and output on pipes,
// as a script meets it, or on a pseudo-terminal, as a person does. Every run
// has a deadline, so a program that hangs or forgets to flush fails the test
// instead of stalling it. Only POSIX and XSI interfaces are used.

#ifndef POLL_TESTS_RUNNER_HPP
#define POLL_TESTS_RUNNER_HPP

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// How the program meets its caller: both ways on pipes, as a script; both
// ways on a terminal, as a person; or answers from a pipe and its output on
// a terminal, as `cat answers | poll` in a window.
enum class Channel { Pipe, Terminal, PipeToTerminal };

void PrintTo(Channel channel, std::ostream *os);

// The channel's name in a test's name: "Pipe", "Terminal", "PipeToTerminal".
std::string channelName(Channel channel);

// The program the tests run is this build's own poll, unless the environment
// names another:
//   POLL_TEST_PROGRAM    its path (a packaged poll, say);
//   POLL_TEST_EMULATOR   a program to start it through (wine, for a poll.exe);
//   POLL_TEST_LINE_END   CRLF for a Windows program, whose text streams end
//                        every line, standard error's too, with CR LF.

// Whether the program is a Windows program: some tests cannot hold there.
bool windowsProgram();

// `text` with each "\n" as "\r\n".
std::string crlf(const std::string &text);

// `text`, written with "\n" for a line end, as the program writes it.
std::string inLines(const std::string &text);

// How the child tells the test that it could not start the program: a line
// on standard error that begins with this, and exit status 127.
inline const std::string kChildFailed = "poll_test: cannot start poll: ";

// Ends the child, where a step of starting the program has failed, with that
// line naming `step` and errno's cause. For `prepare`, below.
[[noreturn]] void childFailed(const std::string &step);

// One run of the program. Its standard error is always a pipe, so that
// anything it writes there is seen.
class Poll {
public:
	// `prepare` runs in the child just before the program starts, with
	// no signal blocked and each at its default action: it may put
	// something else at the program's standard input or output, or change
	// how it meets signals. Where it fails, it calls childFailed.
	explicit Poll(Channel channel, std::vector<std::string> args = {},
	              std::function<void()> prepare = {});

	Poll(const Poll &) = delete;
	Poll &operator=(const Poll &) = delete;
	Poll(Poll &&) = delete;
	Poll &operator=(Poll &&) = delete;
	~Poll();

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

	struct Outcome {
		std::string output;
		std::string errors;
		bool exited;
		int status; // the exit status, or the signal that ended it
	};

	// Reads everything the program writes until it exits.
	Outcome finish();

private:
	using Clock = std::chrono::steady_clock;

	void start();
	void restartIfTheEmulatorFailed();
	void closeInput();
	void pump(const std::function<bool()> &done);
	void send();

	Channel channel_;
	std::vector<std::string> args_;
	std::function<void()> prepare_;
	Clock::time_point deadline_;
	pid_t pid_ = -1;
	int in_ = -1;
	int out_ = -1;
	int err_ = -1;
	std::string pending_; // typed, not yet sent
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

	SharedFile(const SharedFile &) = delete;
	SharedFile &operator=(const SharedFile &) = delete;
	SharedFile(SharedFile &&) = delete;
	SharedFile &operator=(SharedFile &&) = delete;
	~SharedFile();

	// A `prepare` that puts the file at the program's descriptor `fd`.
	[[nodiscard]] std::function<void()> at(int fd) const;

	// What is left to read from the shared offset on; reads it.
	[[nodiscard]] std::string rest() const;

	// Everything the file holds, whatever the offset.
	[[nodiscard]] std::string contents() const;

private:
	int fd_ = -1;
};

#endif
