// Black-box tests of the poll. Each test runs the built program with chosen
// input, on pipes as a script meets it or on a pseudo-terminal as a person
// does, and compares every byte it writes and its exit status. Every run has
// a deadline, so a program that hangs or forgets to flush fails the test.

#include "runner.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

const std::string kMenu = "1. Reform\n"
                          "2. IRL\n"
                          "3. Sotsid\n"
                          "4. Kesk\n"
                          "5. Vaba\n"
                          "6. EKRE\n";
const std::string kPrompt = "Keda eelistad (1..6)? ";

// The menu and the prompt, once for every answer the program reads, as it
// writes them (here and below: with its own line ends).
std::string asked(int times)
{
	std::string text;
	for (int i = 0; i < times; i++)
		text += kMenu + kPrompt;
	return inLines(text);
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
	return inLines(text);
}

const char *const kNoAnswers =
    "0 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE";

// A terminal turns every line end the program writes into a carriage return
// and a line feed, and echoes what the person types the same way.
std::string onScreen(const std::string &text)
{
	return crlf(text);
}

// Why a test cannot hold for a Windows program, run under Wine.
const char *const kWineConsole =
    "under Wine, a Windows program on a terminal meets Wine's console, which "
    "draws itself there with escape codes";
const char *const kNoSigpipe = "Windows has no SIGPIPE";
const char *const kWineCause =
    "Wine tells this failure as EINVAL, whatever its cause";
const char *const kWineWaits =
    "Wine waits for input that cannot come instead of failing at once";

// Runs the program on pipes with all of `input` at once, as a script that
// feeds it a file would.
Poll::Outcome feed(const std::string &input,
                   const std::vector<std::string> &args = {},
                   const std::function<void()> &prepare = {})
{
	Poll poll(Channel::Pipe, args, prepare);
	poll.type(input);
	poll.endInput();
	return poll.finish();
}

// The program exited by itself with `status` and wrote `errors` to its
// standard error.
void expectExit(const Poll::Outcome &outcome, int status,
                const std::string &errors)
{
	if (outcome.exited)
		EXPECT_EQ(outcome.status, status);
	else if (outcome.status != 0)
		ADD_FAILURE() << "killed by signal " << outcome.status;
	else
		ADD_FAILURE() << "still running at the deadline";
	EXPECT_EQ(outcome.errors, errors);
}

void expectClean(const Poll::Outcome &outcome)
{
	expectExit(outcome, 0, "");
}

TEST(Poll, PrintsTheMenuPromptAndReportByteForByte)
{
	const std::string menu = "1. Reform\n2. IRL\n3. Sotsid\n4. Kesk\n"
	                         "5. Vaba\n6. EKRE\nKeda eelistad (1..6)? ";
	const Poll::Outcome outcome = feed("2\n5\n0\n");
	EXPECT_EQ(outcome.output, inLines(menu + menu + menu +
	                                  "50%\tIRL\n50%\tVaba\n0%\tReform\n"
	                                  "0%\tSotsid\n0%\tKesk\n0%\tEKRE\n"));
	expectClean(outcome);
}

TEST(Poll, IgnoresItsArguments)
{
	const Poll::Outcome outcome = feed("1 0", {"--help", "6"});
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
	const Poll::Outcome outcome = feed(c.input);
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
    {"TiesOfTwoAnswersEachKeepMenuOrder", "4 4 2 2 0", 5,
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
    {"NegativeAnswerEndsAndLaterInputIsNotCounted", "3 -1 4 0", 2,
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

// Names a test after its row of a table.
template <typename Row>
std::string rowName(const testing::TestParamInfo<Row> &row)
{
	return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Poll, Answers, testing::ValuesIn(kCases),
                         rowName<Case>);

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
	if (channel != Channel::Pipe && windowsProgram())
		GTEST_SKIP() << kWineConsole;
	const bool onTerminal = channel == Channel::Terminal;
	auto seen = [onTerminal](const std::string &text) {
		return onTerminal ? onScreen(text) : text;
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

	const Poll::Outcome outcome = poll.finish();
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
	return channelName(channel) + conversation.name;
}

INSTANTIATE_TEST_SUITE_P(Poll, Conversations,
                         testing::Combine(testing::Values(Channel::Pipe,
                                                          Channel::Terminal),
                                          testing::ValuesIn(kConversations)),
                         conversationName);

// At a terminal, Ctrl-D after a number on the line sends the number, and a
// second Ctrl-D is the end of input: the poll counts the number and ends,
// as it does at the end of a file after a number.
TEST(Poll, EndsAtTheFirstEndOfInputAfterANumberAtATerminal)
{
	if (windowsProgram())
		GTEST_SKIP() << kWineConsole;
	Poll poll(Channel::Terminal);
	std::string transcript = onScreen(asked(1));
	ASSERT_TRUE(poll.waitFor(transcript));
	poll.type("6");
	transcript += "6"; // the echo; Ctrl-D itself is not echoed
	ASSERT_TRUE(poll.waitFor(transcript));
	poll.endInput();
	poll.endInput();
	transcript += onScreen(
	    asked(1) +
	    report("100 EKRE, 0 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba"));

	const Poll::Outcome outcome = poll.finish();
	EXPECT_EQ(outcome.output, transcript);
	expectClean(outcome);
}

// The poll ends on an answer with more input to come, from a file it shares
// with whoever reads the file next, as a script read from standard input
// shares it with the commands it runs: they get the rest, from just past the
// digits that ended the poll, or from the word that did. Where the end or the
// rest lies past the first block the program reads, it must give back what
// it read ahead.
struct Leftover {
	const char *name;
	std::string input;
	int prompts;
	const char *shares;
	std::string rest;
};

void PrintTo(const Leftover &l, std::ostream *os)
{
	*os << l.name;
}

class Leftovers : public testing::TestWithParam<Leftover> {};

TEST_P(Leftovers, AreLeftForTheNextReaderOfAFile)
{
	const Leftover &l = GetParam();
	const SharedFile input(l.input);
	const Poll::Outcome outcome = feed("", {}, input.at(STDIN_FILENO));
	EXPECT_EQ(outcome.output, asked(l.prompts) + report(l.shares));
	expectClean(outcome);
	EXPECT_EQ(input.rest(), l.rest);
}

// More than any library here reads ahead at once.
const std::string kPastTheFirstBlock(10000, ' ');

const Leftover kLeftovers[] = {
    {"ZeroPastTheFirstBlock", "3" + kPastTheFirstBlock + "0\nREST\n", 2,
     "100 Sotsid, 0 Reform, 0 IRL, 0 Kesk, 0 Vaba, 0 EKRE", "\nREST\n"},
    {"WordPastTheFirstBlock", "3" + kPastTheFirstBlock + "REST\n", 2,
     "100 Sotsid, 0 Reform, 0 IRL, 0 Kesk, 0 Vaba, 0 EKRE", "REST\n"},
    {"NegativeWithTheRestPastTheFirstBlock",
     "3 -1" + kPastTheFirstBlock + "4\n", 2,
     "100 Sotsid, 0 Reform, 0 IRL, 0 Kesk, 0 Vaba, 0 EKRE",
     kPastTheFirstBlock + "4\n"},
    {"FractionEndsBeforeItsPoint", "2 3.5 4\n", 3,
     "50 IRL, 50 Sotsid, 0 Reform, 0 Kesk, 0 Vaba, 0 EKRE", ".5 4\n"},
};

INSTANTIATE_TEST_SUITE_P(Poll, Leftovers, testing::ValuesIn(kLeftovers),
                         rowName<Leftover>);

// The line the program writes to standard error when it cannot do its job.
std::string told(const char *what, int cause)
{
	return inLines(std::string("poll: ") + what +
	               " error: " + std::strerror(cause) + "\n");
}

// Puts the file at `path` at the program's descriptor `fd`. Like every
// `prepare`, it runs in the child just before the program starts.
std::function<void()> openAt(int fd, const char *path, int flags)
{
	return [=] {
		const int opened = open(path, flags, 0600);
		if (opened < 0 || dup2(opened, fd) < 0)
			childFailed(std::string("open ") + path);
		close(opened);
	};
}

// Standard input a pipe that holds `text` and stays open, but does not wait
// for more: once the text is read, the next read fails.
std::function<void()> stalledInput(std::string text)
{
	return [text = std::move(text)] {
		std::array<int, 2> ends{};
		if (pipe(ends.data()) != 0 ||
		    write(ends[1], text.data(), text.size()) < 0 ||
		    fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0 ||
		    dup2(ends[0], STDIN_FILENO) < 0)
			childFailed("a stalled input pipe");
		close(ends[0]); // ends[1] stays open in the program
	};
}

// Standard input a socket whose peer sent `text` and then closed with data
// of its own left unread: on Linux the read after the text fails once, with
// ECONNRESET, and the input then ends, so a second read would find no cause.
std::function<void()> inputResetOnce(std::string text)
{
	return [text = std::move(text)] {
		std::array<int, 2> ends{};
		if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()) != 0 ||
		    write(ends[0], "x", 1) != 1 ||
		    write(ends[1], text.data(), text.size()) < 0 ||
		    close(ends[1]) != 0 || dup2(ends[0], STDIN_FILENO) < 0)
			childFailed("a socket reset once");
		close(ends[0]);
	};
}

// Standard input a datagram socket connected to a port that nobody listens
// on, once the refusal of what it sent there has arrived: the first read
// fails with ECONNREFUSED, and any read after it waits for ever.
void inputRefused()
{
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t size = sizeof address;
	// The socket calls take every kind of address as a sockaddr.
	// NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
	auto *const generic = reinterpret_cast<sockaddr *>(&address);
	// A port just given up by a socket of this process is one that
	// nobody listens on.
	const int unused = socket(AF_INET, SOCK_DGRAM, 0);
	const int fd = socket(AF_INET, SOCK_DGRAM, 0);
	pollfd refused{fd, POLLIN, 0};
	if (unused < 0 || fd < 0 || bind(unused, generic, size) != 0 ||
	    getsockname(unused, generic, &size) != 0 || close(unused) != 0 ||
	    connect(fd, generic, size) != 0 || send(fd, "x", 1, 0) != 1 ||
	    poll(&refused, 1, 5000) != 1 || dup2(fd, STDIN_FILENO) < 0)
		childFailed("a socket refused on the loopback");
	close(fd);
}

// Standard output a terminal that has already hung up: nothing written to it
// can arrive.
void hungUpOutput()
{
	const int master = posix_openpt(O_RDWR | O_NOCTTY);
	if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
		childFailed("a new terminal");
	const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
	if (terminal < 0 || dup2(terminal, STDOUT_FILENO) < 0)
		childFailed("a new terminal");
	close(terminal);
	close(master);
}

// libc++ converts the digits it has read only after the read that failed,
// and a number too large then leaves ERANGE in place of the read's cause:
// the program names no cause rather than a wrong one.
#ifdef _LIBCPP_VERSION
const std::string kCauseAfterANumberTooLarge = inLines("poll: read error\n");
#else
const std::string kCauseAfterANumberTooLarge = told("read", EAGAIN);
#endif

// A run whose input or output fails. The program still writes what it can,
// says why it failed in one line and exits with status 1.
struct Failure {
	const char *name;
	std::function<void()> prepare;
	std::string output; // what is still written
	std::string error;
	const char *needs = nullptr;        // a device some systems lack
	const char *notOnWindows = nullptr; // why it cannot hold there
};

void PrintTo(const Failure &f, std::ostream *os)
{
	*os << f.name;
}

class Failures : public testing::TestWithParam<Failure> {};

TEST_P(Failures, AreToldAndEndWithStatus1)
{
	const Failure &f = GetParam();
	if (f.needs != nullptr && access(f.needs, F_OK) != 0)
		GTEST_SKIP() << "this system has no " << f.needs;
	if (f.notOnWindows != nullptr && windowsProgram())
		GTEST_SKIP() << f.notOnWindows;
	const Poll::Outcome outcome = feed("", {}, f.prepare);
	EXPECT_EQ(outcome.output, f.output);
	expectExit(outcome, 1, f.error);
}

// Where the output fails, the input stays open with no answer waiting: had
// the program not stopped at the first question it could not write, its read
// would fail too and tell the wrong cause.
const Failure kFailures[] = {
    // Nobody can see the question, so nobody is asked to answer it.
    {"OutputToAFullDevice",
     [] {
	     stalledInput("")();
	     openAt(STDOUT_FILENO, "/dev/full", O_WRONLY)();
     },
     "", told("write", ENOSPC), "/dev/full"},
    {"OutputClosed",
     [] {
	     stalledInput("")();
	     close(STDOUT_FILENO);
     },
     "", told("write", EBADF)},
    {"OutputATerminalThatHasHungUp",
     [] {
	     stalledInput("")();
	     hungUpOutput();
     },
     "", told("write", EIO), nullptr, kWineCause},

    // A failed read ends the answers, but those counted are reported; an
    // answer the error cut off is not counted.
    {"InputADirectory", openAt(STDIN_FILENO, "/", O_RDONLY),
     asked(1) + report(kNoAnswers), told("read", EISDIR), nullptr, kWineCause},
    {"InputFailsAfterTwoAnswers", stalledInput("1\n1\n"),
     asked(3) + report("100 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE"),
     told("read", EAGAIN), nullptr, kWineWaits},
    {"InputFailsWithinAnAnswer", stalledInput("1\n2"),
     asked(2) + report("100 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE"),
     told("read", EAGAIN), nullptr, kWineWaits},
    {"InputFailsOnce", inputResetOnce("1\n1\n"),
     asked(3) + report("100 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE"),
     told("read", ECONNRESET), nullptr, kWineCause},
    {"InputFailsOnceAndThenWaits", inputRefused, asked(1) + report(kNoAnswers),
     told("read", ECONNREFUSED), nullptr, kWineCause},
    {"InputFailsAfterANumberTooLargeForAnInt",
     stalledInput("99999999999999999999"), asked(1) + report(kNoAnswers),
     kCauseAfterANumberTooLarge, nullptr, kWineWaits},
};

INSTANTIATE_TEST_SUITE_P(Poll, Failures, testing::ValuesIn(kFailures),
                         rowName<Failure>);

// Past the file size limit (`ulimit -f`), with SIGXFSZ ignored, a write
// fails. The limit lets through exactly what should arrive, and input that
// stays open fails when the program reads past `input`.
struct SizeLimit {
	const char *name;
	const char *input;
	std::string arrives;
};

void PrintTo(const SizeLimit &l, std::ostream *os)
{
	*os << l.name;
}

class SizeLimits : public testing::TestWithParam<SizeLimit> {};

TEST_P(SizeLimits, StopTheOutputWithFileTooLarge)
{
	if (windowsProgram())
		GTEST_SKIP() << kWineCause;
	const SizeLimit &l = GetParam();
	const SharedFile output;
	const Poll::Outcome outcome = feed("", {}, [&] {
		stalledInput(l.input)();
		output.at(STDOUT_FILENO)();
		const rlimit limit{l.arrives.size(), l.arrives.size()};
		if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR ||
		    setrlimit(RLIMIT_FSIZE, &limit) != 0)
			childFailed("a file size limit");
	});
	EXPECT_EQ(output.contents(), l.arrives);
	expectExit(outcome, 1, told("write", EFBIG));
}

const SizeLimit kSizeLimits[] = {
    // The prompt is flushed before the program waits, so the error is seen
    // then, and not taken for the read's.
    {"LetsTheMenuThroughButNotThePrompt", "", inLines(kMenu)},
    // The report that follows a read error is lost, so the write error is
    // the one told.
    {"LetsTheQuestionsThroughButNotTheReport", "1\n1\n", asked(3)},
};

INSTANTIATE_TEST_SUITE_P(Poll, SizeLimits, testing::ValuesIn(kSizeLimits),
                         rowName<SizeLimit>);

// The terminal hangs up before the report, as when its window is closed,
// while the poll waits for an answer: typed at that terminal (the program
// ignores SIGHUP, as under nohup) or from a pipe. The report cannot arrive.
class HangUps : public testing::TestWithParam<Channel> {};

TEST_P(HangUps, StopTheReportWithAWriteError)
{
	if (windowsProgram())
		GTEST_SKIP() << kWineConsole;
	const Channel channel = GetParam();
	Poll poll(channel, {}, [] {
		if (std::signal(SIGHUP, SIG_IGN) == SIG_ERR)
			childFailed("SIGHUP");
	});
	std::string screen = onScreen(asked(1));
	ASSERT_TRUE(poll.waitFor(screen));
	poll.type("1\n");
	if (channel == Channel::Terminal)
		screen += onScreen("1\n"); // the echo
	screen += onScreen(asked(1));
	ASSERT_TRUE(poll.waitFor(screen));
	poll.hangUp();
	if (channel == Channel::PipeToTerminal)
		poll.type("0\n");

	const Poll::Outcome outcome = poll.finish();
	EXPECT_EQ(outcome.output, screen);
	expectExit(outcome, 1, told("write", EIO));
}

INSTANTIATE_TEST_SUITE_P(Poll, HangUps,
                         testing::Values(Channel::Terminal,
                                         Channel::PipeToTerminal),
                         [](const testing::TestParamInfo<Channel> &row) {
	                         return row.param == Channel::Terminal
	                                    ? "AnswersFromTheTerminal"
	                                    : "AnswersFromAPipe";
                         });

// The program is answered once more after its reader, such as `head`, has
// quit: the answer 1 asks the question again, the answer 0 asks for the
// report.
Poll::Outcome answerAfterTheReaderQuits(const std::string &answer,
                                        const std::function<void()> &prepare)
{
	Poll poll(Channel::Pipe, {}, prepare);
	EXPECT_TRUE(poll.waitFor(asked(1)));
	poll.stopReading();
	poll.type(answer + "\n");
	return poll.finish();
}

TEST(Poll, EndsBySigpipeWhenItsReaderQuits)
{
	if (windowsProgram())
		GTEST_SKIP() << kNoSigpipe;
	for (const char *answer : {"1", "0"}) {
		SCOPED_TRACE(answer);
		const Poll::Outcome outcome =
		    answerAfterTheReaderQuits(answer, {});
		EXPECT_FALSE(outcome.exited);
		EXPECT_EQ(outcome.status, SIGPIPE);
		EXPECT_EQ(outcome.errors, "");
	}
}

TEST(Poll, TellsOfABrokenPipeWhenSigpipeIsIgnored)
{
	if (windowsProgram())
		GTEST_SKIP() << kWineCause;
	for (const char *answer : {"1", "0"}) {
		SCOPED_TRACE(answer);
		const Poll::Outcome outcome =
		    answerAfterTheReaderQuits(answer, [] {
			    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR)
				    childFailed("SIGPIPE");
		    });
		EXPECT_EQ(outcome.output, asked(1));
		expectExit(outcome, 1, told("write", EPIPE));
	}
}

} // namespace
