// Black-box tests of the poll. Each test runs the built program with chosen
// input, on pipes as a script meets it or on a pseudo-terminal as a person
// does, and compares every byte it writes and its exit status. Every run has
// a deadline, so a program that hangs or forgets to flush fails the test.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a slow, sanitized build; short enough to fail a hang fast.
constexpr auto kPatience = std::chrono::seconds(10);

// Far more than any test here needs; a program caught in a loop is cut off
// here instead of filling memory and the failure message.
constexpr std::size_t kMaxOutput = std::size_t{64} * 1024;

const std::string kMenu = "1. Reform\n"
                          "2. IRL\n"
                          "3. Sotsid\n"
                          "4. Kesk\n"
                          "5. Vaba\n"
                          "6. EKRE\n";
const std::string kPrompt = "Keda eelistad (1..6)? ";

// The menu and the prompt, once for every answer the program reads.
std::string asked(int times)
{
	std::string text;
	for (int i = 0; i < times; i++)
		text += kMenu + kPrompt;
	return text;
}

// The report lines for shares written in ranked order as "66 IRL, 33 Vaba".
std::string report(const std::string &shares)
{
	std::istringstream in(shares);
	std::string text;
	std::string percent;
	std::string name;
	while (in >> percent >> name) {
		if (name.back() == ',')
			name.pop_back();
		text.append(percent).append("%\t").append(name).append("\n");
	}
	return text;
}

const char *const kNoAnswers =
    "0 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE";

// A terminal turns every line end the program writes into a carriage return
// and a line feed, and echoes what the person types the same way.
std::string onScreen(const std::string &text)
{
	std::string screen;
	for (char c : text) {
		if (c == '\n')
			screen += '\r';
		screen += c;
	}
	return screen;
}

enum class Channel { Pipe, Terminal };

void PrintTo(Channel channel, std::ostream *os)
{
	*os << (channel == Channel::Pipe ? "pipe" : "terminal");
}

void setNonBlocking(int fd)
{
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// One run of the program. Its standard input and output are pipes or the
// two ends of a pseudo-terminal; its standard error is always a pipe, so
// that anything it writes there is seen.
class Poll {
public:
	explicit Poll(Channel channel, std::vector<std::string> args = {})
	    : channel_(channel), deadline_(Clock::now() + kPatience)
	{
		int child_in = -1;
		int child_out = -1;
		// A write to a program that has exited must fail, not kill
		// the tests.
		if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR)
			std::abort();

		std::array<int, 2> err{};
		if (pipe2(err.data(), O_CLOEXEC) != 0)
			std::abort();
		if (channel == Channel::Pipe) {
			std::array<int, 2> in{};
			std::array<int, 2> out{};
			if (pipe2(in.data(), O_CLOEXEC) != 0 ||
			    pipe2(out.data(), O_CLOEXEC) != 0)
				std::abort();
			child_in = in[0];
			in_ = in[1];
			child_out = out[1];
			out_ = out[0];
		} else {
			int master =
			    posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
			if (master < 0 || grantpt(master) != 0 ||
			    unlockpt(master) != 0)
				std::abort();
			child_in = open(ptsname(master),
			                O_RDWR | O_NOCTTY | O_CLOEXEC);
			if (child_in < 0)
				std::abort();
			child_out = child_in;
			in_ = master;
			out_ = fcntl(master, F_DUPFD_CLOEXEC, 0);
		}
		err_ = err[0];

		std::vector<char *> argv;
		std::string path = POLL_PATH;
		argv.push_back(path.data());
		for (std::string &arg : args)
			argv.push_back(arg.data());
		argv.push_back(nullptr);

		pid_ = fork();
		if (pid_ == 0) {
			if (channel == Channel::Terminal) {
				setsid();
				ioctl(child_in, TIOCSCTTY, 0);
			}
			dup2(child_in, STDIN_FILENO);
			dup2(child_out, STDOUT_FILENO);
			dup2(err[1], STDERR_FILENO);
			execv(argv[0], argv.data());
			_exit(127);
		}
		close(child_in);
		if (child_out != child_in)
			close(child_out);
		close(err[1]);
		for (int fd : {in_, out_, err_})
			setNonBlocking(fd);
	}

	Poll(const Poll &) = delete;
	Poll &operator=(const Poll &) = delete;
	Poll(Poll &&) = delete;
	Poll &operator=(Poll &&) = delete;

	~Poll()
	{
		if (pid_ > 0) {
			kill(pid_, SIGKILL);
			waitpid(pid_, nullptr, 0);
		}
		for (int fd : {in_, out_, err_})
			if (fd >= 0)
				close(fd);
	}

	// Sends text to the program's input as if typed.
	void type(const std::string &text)
	{
		pending_ += text;
		pump([this] { return pending_.empty(); });
	}

	// Ends the input: a pipe is closed, a person at a terminal types the
	// end-of-file character at the start of a line.
	void endInput()
	{
		if (channel_ == Channel::Terminal) {
			type("\x04");
			return;
		}
		close(in_);
		in_ = -1;
	}

	// Waits until the program has written exactly `expected` so far and
	// then waits for more input. Fails at once on a byte that differs, and
	// at the deadline if the text never arrives.
	testing::AssertionResult waitFor(const std::string &expected)
	{
		pump([&] {
			bool diverged =
			    expected.compare(0, output_.size(), output_) != 0;
			return diverged || output_.size() >= expected.size();
		});
		if (output_ == expected)
			return testing::AssertionSuccess();
		return testing::AssertionFailure()
		       << "waited for\n"
		       << testing::PrintToString(expected) << "\nbut got\n"
		       << testing::PrintToString(output_);
	}

	struct Outcome {
		std::string output;
		std::string errors;
		bool exited;
		int status; // the exit status, or the signal that ended it
	};

	// Reads everything the program writes until it exits.
	Outcome finish()
	{
		pump([this] { return out_ < 0 && err_ < 0; });
		Outcome outcome{output_, errors_, false, 0};
		int wstatus = 0;
		while (Clock::now() < deadline_) {
			if (waitpid(pid_, &wstatus, WNOHANG) == pid_) {
				pid_ = -1;
				outcome.exited = WIFEXITED(wstatus);
				outcome.status = outcome.exited
				                     ? WEXITSTATUS(wstatus)
				                     : WTERMSIG(wstatus);
				break;
			}
			std::this_thread::sleep_for(
			    std::chrono::milliseconds(1));
		}
		return outcome;
	}

private:
	// Moves bytes until done() holds, both ways at once so that neither
	// side can block the other, or until the deadline passes.
	template <typename Done> void pump(Done done)
	{
		while (!done()) {
			auto left = std::chrono::duration_cast<
			    std::chrono::milliseconds>(deadline_ -
			                               Clock::now());
			if (left.count() <= 0)
				return;
			std::vector<pollfd> fds;
			if (out_ >= 0)
				fds.push_back({out_, POLLIN, 0});
			if (err_ >= 0)
				fds.push_back({err_, POLLIN, 0});
			if (in_ >= 0 && !pending_.empty())
				fds.push_back({in_, POLLOUT, 0});
			if (fds.empty())
				return;
			if (::poll(fds.data(), fds.size(),
			           static_cast<int>(left.count())) < 0 &&
			    errno != EINTR)
				return;
			for (const pollfd &p : fds) {
				if (p.revents == 0)
					continue;
				if (p.fd == in_)
					send();
				else if (p.fd == out_)
					receive(out_, output_);
				else
					receive(err_, errors_);
			}
		}
	}

	void send()
	{
		ssize_t n = write(in_, pending_.data(), pending_.size());
		if (n > 0)
			pending_.erase(0, static_cast<size_t>(n));
		else if (n < 0 && errno != EAGAIN && errno != EINTR)
			pending_.clear(); // the program is gone
	}

	// A pipe reads 0 at its end; a terminal's master side fails with EIO
	// once the program has exited and closed it. Past kMaxOutput the
	// program is no longer listened to.
	static void receive(int &fd, std::string &into)
	{
		std::array<char, 4096> buffer{};
		ssize_t n = read(fd, buffer.data(), buffer.size());
		if (n > 0)
			into.append(buffer.data(), static_cast<size_t>(n));
		bool ended =
		    n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
		if (ended || into.size() > kMaxOutput) {
			close(fd);
			fd = -1;
		}
	}

	Channel channel_;
	Clock::time_point deadline_;
	pid_t pid_ = -1;
	int in_ = -1;
	int out_ = -1;
	int err_ = -1;
	std::string pending_;
	std::string output_;
	std::string errors_;
};

// Runs the program on pipes with all of `input` at once, as a script that
// feeds it a file would.
Poll::Outcome feed(const std::string &input,
                   const std::vector<std::string> &args = {})
{
	Poll poll(Channel::Pipe, args);
	poll.type(input);
	poll.endInput();
	return poll.finish();
}

void expectClean(const Poll::Outcome &outcome)
{
	if (outcome.exited)
		EXPECT_EQ(outcome.status, 0);
	else if (outcome.status != 0)
		ADD_FAILURE() << "killed by signal " << outcome.status;
	else
		ADD_FAILURE() << "still running at the deadline";
	EXPECT_EQ(outcome.errors, "");
}

TEST(Poll, PrintsTheMenuPromptAndReportByteForByte)
{
	const std::string menu = "1. Reform\n2. IRL\n3. Sotsid\n4. Kesk\n"
	                         "5. Vaba\n6. EKRE\nKeda eelistad (1..6)? ";
	Poll::Outcome outcome = feed("2\n5\n0\n");
	EXPECT_EQ(outcome.output, menu + menu + menu +
	                              "50%\tIRL\n50%\tVaba\n0%\tReform\n"
	                              "0%\tSotsid\n0%\tKesk\n0%\tEKRE\n");
	expectClean(outcome);
}

TEST(Poll, IgnoresItsArguments)
{
	Poll::Outcome outcome = feed("1 0", {"--help", "6"});
	EXPECT_EQ(outcome.output,
	          asked(2) + report("100 Reform, 0 IRL, 0 Sotsid, 0 Kesk, "
	                            "0 Vaba, 0 EKRE"));
	expectClean(outcome);
}

struct Case {
	const char *name;
	const char *input;
	int prompts; // one menu and prompt for every answer read
	const char *shares;
};

void PrintTo(const Case &c, std::ostream *os)
{
	*os << testing::PrintToString(c.input);
}

class Answers : public testing::TestWithParam<Case> {};

TEST_P(Answers, GiveTheExpectedOutput)
{
	const Case &c = GetParam();
	Poll::Outcome outcome = feed(c.input);
	EXPECT_EQ(outcome.output, asked(c.prompts) + report(c.shares));
	expectClean(outcome);
}

const Case kCases[] = {
    // Ranking and shares.
    {"SharesAreTruncated", "2 2 5 0", 4,
     "66 IRL, 33 Vaba, 0 Reform, 0 Sotsid, 0 Kesk, 0 EKRE"},
    {"SharesNeedNotAddUpTo100", "1 3 5 0", 4,
     "33 Reform, 33 Sotsid, 33 Vaba, 0 IRL, 0 Kesk, 0 EKRE"},
    {"TiesKeepMenuOrder", "6 1 0", 3,
     "50 Reform, 50 EKRE, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba"},
    {"TiesBehindTheLeaderKeepMenuOrder", "4 4 2 2 0", 5,
     "50 IRL, 50 Kesk, 0 Reform, 0 Sotsid, 0 Vaba, 0 EKRE"},
    {"MenuOrderReversedNeedsManyPasses",
     "6 6 6 6 6 6 5 5 5 5 5 4 4 4 4 3 3 3 2 2 1 0", 22,
     "28 EKRE, 23 Vaba, 19 Kesk, 14 Sotsid, 9 IRL, 4 Reform"},
    {"MixedTiesAndLeaders", "5 3 5 1 3 5 6 0", 8,
     "42 Vaba, 28 Sotsid, 14 Reform, 14 EKRE, 0 IRL, 0 Kesk"},

    // How the answers are laid out.
    {"AnswersOnSeparateLines", "2\n2\n5\n0\n", 4,
     "66 IRL, 33 Vaba, 0 Reform, 0 Sotsid, 0 Kesk, 0 EKRE"},
    {"TabsSignsAndCarriageReturns", "\t+3\r\n  3\t\r\n0\r\n", 3,
     "100 Sotsid, 0 Reform, 0 IRL, 0 Kesk, 0 Vaba, 0 EKRE"},

    // How the answers end.
    {"NegativeAnswerEndsAndLaterInputIsNotRead", "3 -1 4 0", 2,
     "100 Sotsid, 0 Reform, 0 IRL, 0 Kesk, 0 Vaba, 0 EKRE"},
    {"WordEnds", "1 x", 2,
     "100 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE"},
    {"NumberFollowedByAWordEnds", "2 3.5 4 0", 3,
     "50 IRL, 50 Sotsid, 0 Reform, 0 Kesk, 0 Vaba, 0 EKRE"},
    {"EndOfInputAfterAnswersEnds", "2", 2,
     "100 IRL, 0 Reform, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE"},
    {"EndOfInputAfterALineEnds", "4 2 4\n", 4,
     "66 Kesk, 33 IRL, 0 Reform, 0 Sotsid, 0 Vaba, 0 EKRE"},

    // No answer counted: every share is 0, in menu order.
    {"NoInput", "", 1, kNoAnswers},
    {"OnlyWhiteSpace", " \n\t\n", 1, kNoAnswers},
    {"FirstAnswerZero", "0 1 2", 1, kNoAnswers},
    {"FirstAnswerNegative", "-3 1", 1, kNoAnswers},
    {"FirstAnswerAWord", "Reform 1", 1, kNoAnswers},
    {"FirstAnswerALoneSign", "- 1", 1, kNoAnswers},
    {"OnlyAnswersOutsideTheMenu", "7 100 0", 3, kNoAnswers},
    {"NumberTooNegativeForAnInt", "-99999999999 1", 1, kNoAnswers},

    // Answers above the menu are not counted and the question is asked
    // again, also for numbers too large for an int.
    {"AnswerAboveTheMenuIsAskedAgain", "7 2 0", 3,
     "100 IRL, 0 Reform, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE"},
    {"LargestIntIsAskedAgain", "2147483647 5 0", 3,
     "100 Vaba, 0 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 EKRE"},
    {"NumberTooLargeForAnIntIsAskedAgain", "99999999999 2 99999999999 3 0", 5,
     "50 IRL, 50 Sotsid, 0 Reform, 0 Kesk, 0 Vaba, 0 EKRE"},
    {"NumberTooLargeThenEndOfInput", "1 99999999999", 3,
     "100 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE"},
};

std::string caseName(const testing::TestParamInfo<Case> &row)
{
	return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Poll, Answers, testing::ValuesIn(kCases), caseName);

// A conversation: the answers are typed one per line, each only once the
// prompt for it has appeared, the way a person or a careful script answers.
struct Conversation {
	const char *name;
	std::vector<std::string> answers;
	bool endsInput; // after the answers, the input ends
	const char *shares;
};

void PrintTo(const Conversation &c, std::ostream *os)
{
	*os << c.name;
}

class Conversations
    : public testing::TestWithParam<std::tuple<Channel, Conversation>> {};

TEST_P(Conversations, ShowEachPromptBeforeWaiting)
{
	const auto &[channel, conversation] = GetParam();
	auto seen = [channel = channel](const std::string &text) {
		return channel == Channel::Terminal ? onScreen(text) : text;
	};

	Poll poll(channel);
	std::string transcript;
	for (const std::string &answer : conversation.answers) {
		transcript += seen(asked(1));
		ASSERT_TRUE(poll.waitFor(transcript));
		poll.type(answer + "\n");
		if (channel == Channel::Terminal)
			transcript += seen(answer + "\n"); // the echo
	}
	if (conversation.endsInput) {
		transcript += seen(asked(1));
		ASSERT_TRUE(poll.waitFor(transcript));
		poll.endInput();
	}
	transcript += seen(report(conversation.shares));

	Poll::Outcome outcome = poll.finish();
	EXPECT_EQ(outcome.output, transcript);
	expectClean(outcome);
}

const Conversation kConversations[] = {
    {"TypicalRun",
     {"2", "5", "0"},
     false,
     "50 IRL, 50 Vaba, 0 Reform, 0 Sotsid, 0 Kesk, 0 EKRE"},
    {"AnswerOutsideTheMenuIsAskedAgain",
     {"9", "3", "-1"},
     false,
     "100 Sotsid, 0 Reform, 0 IRL, 0 Kesk, 0 Vaba, 0 EKRE"},
    {"EndOfInputEnds",
     {"4", "4", "6"},
     true,
     "66 Kesk, 33 EKRE, 0 Reform, 0 IRL, 0 Sotsid, 0 Vaba"},
    {"EndOfInputAtOnce", {}, true, kNoAnswers},
};

std::string
conversationName(const testing::TestParamInfo<Conversations::ParamType> &row)
{
	const auto &[channel, conversation] = row.param;
	return std::string(channel == Channel::Pipe ? "Pipe" : "Terminal") +
	       conversation.name;
}

INSTANTIATE_TEST_SUITE_P(Poll, Conversations,
                         testing::Combine(testing::Values(Channel::Pipe,
                                                          Channel::Terminal),
                                          testing::ValuesIn(kConversations)),
                         conversationName);

} // namespace
