// Black-box tests of poll.exe in a console window, as a Windows user meets
// it: opened by a double-click in Explorer, either itself, in a window that
// closes as soon as it exits, or through run-poll.cmd, whose `pause` holds
// the report on the screen until a key. Wine opens the window on a virtual X
// display, the keys are typed into it as a person types them, and
// read_console.exe, a Windows program of the tests' own, reads back from the
// console's buffer exactly what the window shows. Beside them, the launcher
// runs in Wine's cmd on pipes, as typed there.
//
// The display and Wine come up before them, by the fixtures of fixture.cpp,
// in the test run's directory; console.hpp has what the two share. Each test
// first checks that the display is still the run's own, and fails if not.
// Every process is started through the runner, and every wait has a
// deadline. A failure says what Wine, Xvfb and the helpers wrote, and the
// display's state.

#include "console.hpp"
#include "output.hpp"
#include "runner.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Under Wine, a console window closes within a tenth of a second once its
// last program has ended. A window still open after ten times that is held
// by a program that waits; one closed within it did not wait.
constexpr auto kHeld = std::chrono::seconds(1);

// `text`, written to a console, as read_console reads it back from the
// window: the console moves a tab on to the next multiple of 8 columns with
// spaces, and the blanks at the ends of the lines, and the empty lines below
// the last one written, are not told apart from the window's empty rest.
std::string inTheWindow(const std::string &text)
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
		s.program = readFile(inScratch("POLL_CONSOLE_PROGRAM"));
		s.launcher = readFile(inScratch("POLL_CONSOLE_LAUNCHER"));
		s.reader =
		    inScratch(readFile(inScratch("POLL_CONSOLE_READER")));
		s.pause = readFile(inScratch("pause"));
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
			if (const std::string lost = displayLost();
			    !lost.empty())
				return testing::AssertionFailure()
				       << "no window can open, as " << lost
				       << displayState();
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
		Result last{};
		std::string lost;
		for (;;) {
			if (lost = displayLost(); !lost.empty())
				break;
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
		if (!lost.empty())
			failure << (shown ? "and then " : "but ") << lost;
		else if (!succeeded(last))
			failure << (shown ? "and then " : "but ")
			        << "read_console " << process_ << ": " << last;
		if (const auto ended = start_->ended())
			failure << "\nstart /wait " << file_ << " ended with "
			        << *ended;
		return failure << displayState();
	}

	// Reads the screen once, through the console of `process`.
	[[nodiscard]] static Result screenOf(const std::string &process)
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
		const auto open = windows(why);
		if (!open)
			return testing::AssertionFailure()
			       << "no key was typed: " << why;
		if (open->size() == 1)
			window_ = open->front();
		std::vector<std::string> command = {
		    "xdotool", "windowfocus", "--sync", window_,
		    "key",     "--delay",     "30"};
		command.insert(command.end(), keys.begin(), keys.end());
		const Result typed = run(command);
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
		const std::optional<Result> ended = start_->ended();
		if (ended && WIFEXITED(ended->wstatus) &&
		    WEXITSTATUS(ended->wstatus) == status)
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
		stopWine();
		start_.reset();
		step({"wineserver", "-p"});
		openTheDesktop(Clock::now() + kPatience);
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
		if (auto shown = window.shows(inTheWindow(text)); !shown)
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
	const std::string held = inTheWindow(text + reportLines(typed.shares)) +
	                         inTheWindow(session().pause);
	ASSERT_TRUE(launcher.shows(held));

	// Shows that nothing happens: the window is given time to close,
	// which it must not take.
	std::this_thread::sleep_for(kHeld);
	EXPECT_TRUE(launcher.running());
	EXPECT_TRUE(launcher.windowOpen());
	EXPECT_TRUE(launcher.shows(held));
	// The poll itself has exited; cmd holds the window.
	const Result gone = DoubleClicked::screenOf(session().program);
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

// Before each test, as CTest runs each in a process of its own: the
// display must still be the run's own. Another X server that took its
// number would have the tests type into its windows. Where it is not, the
// process fails at once: after a failed set-up GoogleTest reports every
// test skipped, and CTest counts a skipped test as no failure.
class TheRunsDisplay : public testing::Environment {
public:
	void SetUp() override
	{
		useTheRun();
		if (const std::string lost = displayLost(); !lost.empty()) {
			std::cerr << "console_test: " << lost << displayState()
			          << std::endl;
			std::exit(1);
		}
	}
};

} // namespace

int main(int argc, char **argv)
{
	testing::InitGoogleTest(&argc, argv);
	// GoogleTest owns the environment, and deletes it at the end.
	// NOLINTNEXTLINE(cppcoreguidelines-owning-memory)
	testing::AddGlobalTestEnvironment(new TheRunsDisplay);
	return RUN_ALL_TESTS();
}
