// Black-box tests of the poll. Each test runs the built program with chosen
// input, on pipes as a script meets it or on a pseudo-terminal as a person
// does, and compares every byte it writes and its exit status. Every run has
// a deadline, so a program that hangs or forgets to flush fails the test.

#include "output.hpp"
#include "runner.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <istream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The menu and the prompt, once for every answer the program reads, as it
// writes them (here and below: with its own line ends).
std::string asked(int times)
{
	return inLines(questions(times));
}

// The report lines for shares written in ranked order as "66 IRL, 33 Vaba".
std::string report(const std::string &shares)
{
	return inLines(reportLines(shares));
}

// What Windows editors may begin a file with, and the byte that ends a text
// stream on Windows.
const std::string kUtf8Mark = "\xEF\xBB\xBF";
const std::string kUtf16LittleEndianMark = "\xFF\xFE";
const std::string kUtf16BigEndianMark = "\xFE\xFF";
const std::string kCtrlZ = "\x1A";

// `text`, in ASCII, as UTF-16 without a mark.
std::string utf16(const std::string &text, bool littleEndian)
{
	std::string units;
	for (const char c : text)
		units +=
		    littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
	return units;
}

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
const char *const kNoSigxfsz = "Windows has no SIGXFSZ";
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

// What the program wrote to its standard error, for a failure message.
std::string toldOn(const Poll::Outcome &outcome)
{
	return "\nand wrote on standard error\n" +
	       testing::PrintToString(outcome.errors);
}

// The program exited by itself with `status` and wrote `errors` to its
// standard error.
testing::AssertionResult exitedWith(const Poll::Outcome &outcome, int status,
                                    const std::string &errors)
{
	if (!outcome.exited && outcome.status != 0)
		return testing::AssertionFailure()
		       << "killed by signal " << outcome.status
		       << toldOn(outcome);
	if (!outcome.exited)
		return testing::AssertionFailure()
		       << "still running at the deadline" << toldOn(outcome);
	if (outcome.status != status || outcome.errors != errors)
		return testing::AssertionFailure()
		       << "exited with status " << outcome.status
		       << toldOn(outcome) << "\nnot with status " << status
		       << " and\n"
		       << testing::PrintToString(errors);
	return testing::AssertionSuccess();
}

testing::AssertionResult exitedCleanly(const Poll::Outcome &outcome)
{
	return exitedWith(outcome, 0, "");
}

// The program was ended by `signal`, with nothing on its standard error.
testing::AssertionResult killedBy(const Poll::Outcome &outcome, int signal)
{
	if (outcome.exited)
		return testing::AssertionFailure()
		       << "exited with status " << outcome.status
		       << toldOn(outcome);
	if (outcome.status != signal || !outcome.errors.empty())
		return testing::AssertionFailure()
		       << "ended by signal " << outcome.status << " (0: still "
		       << "running at the deadline), not " << signal
		       << toldOn(outcome);
	return testing::AssertionSuccess();
}

TEST(Poll, PrintsTheMenuPromptAndReportByteForByte)
{
	const std::string menu = "1. Reform\n2. IRL\n3. Sotsid\n4. Kesk\n"
	                         "5. Vaba\n6. EKRE\nKeda eelistad (1..6)? ";
	const Poll::Outcome outcome = feed("2\n5\n0\n");
	EXPECT_EQ(outcome.output, inLines(menu + menu + menu +
	                                  "50%\tIRL\n50%\tVaba\n0%\tReform\n"
	                                  "0%\tSotsid\n0%\tKesk\n0%\tEKRE\n"));
	EXPECT_TRUE(exitedCleanly(outcome));
}

struct Case {
	const char *name;
	std::string input;
	int prompts; // one menu and prompt for every answer read
	const char *shares;
	std::vector<std::string> args = {}; // on the command line
};

void PrintTo(const Case &c, std::ostream *os)
{
	*os << testing::PrintToString(c.input);
	if (!c.args.empty())
		*os << " with the arguments " << testing::PrintToString(c.args);
}

class Answers : public testing::TestWithParam<Case> {};

TEST_P(Answers, AreCountedIntoTheReport)
{
	const Case &c = GetParam();
	const Poll::Outcome outcome = feed(c.input, c.args);
	EXPECT_EQ(outcome.output, asked(c.prompts) + report(c.shares));
	EXPECT_TRUE(exitedCleanly(outcome));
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

    // What Windows editors and consoles write. A UTF-8 byte-order mark
    // that begins the input is no answer; anywhere else it is a word. CR
    // is white space, and Ctrl-Z, which ends a text stream on Windows, is
    // a word here too.
    {"AByteOrderMarkBeginsTheAnswers", kUtf8Mark + "2 5 0", 3,
     "50 IRL, 50 Vaba, 0 Reform, 0 Sotsid, 0 Kesk, 0 EKRE"},
    {"AByteOrderMarkBeginsCrLfLines", kUtf8Mark + "2\r\n2\r\n5\r\n0\r\n", 4,
     "66 IRL, 33 Vaba, 0 Reform, 0 Sotsid, 0 Kesk, 0 EKRE"},
    {"AByteOrderMarkAfterAnAnswerIsAWord", "1 " + kUtf8Mark + "2 0", 2,
     "100 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE"},
    {"AByteOrderMarkAfterTheFirstIsAWord", kUtf8Mark + kUtf8Mark + "1 0", 1,
     kNoAnswers},
    {"AByteOrderMarkRightAfterAnAnswerIsAWord", "1" + kUtf8Mark + "2 0", 2,
     "100 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE"},
    {"AUtf16LittleEndianMarkRightAfterAnAnswerIsAWord",
     "1" + kUtf16LittleEndianMark, 2,
     "100 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE"},
    {"AUtf16BigEndianMarkRightAfterAnAnswerIsAWord",
     "1" + kUtf16BigEndianMark + "2 0", 2,
     "100 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE"},
    {"CrLfLines", "3\r\n3\r\n1\r\n0\r\n", 4,
     "66 Sotsid, 33 Reform, 0 IRL, 0 Kesk, 0 Vaba, 0 EKRE"},
    {"CrLfLinesThenEndOfInput", "4\r\n2\r\n", 3,
     "50 IRL, 50 Kesk, 0 Reform, 0 Sotsid, 0 Vaba, 0 EKRE"},
    {"CtrlZEndsAsAWord", "6\r\n" + kCtrlZ + "1\r\n", 2,
     "100 EKRE, 0 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba"},
    {"CtrlZRightAfterAnAnswerEndsAsAWord", "5" + kCtrlZ + "1 0", 2,
     "100 Vaba, 0 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 EKRE"},
    {"CtrlZFirstEndsAtOnce", kCtrlZ + "1 2\r\n", 1, kNoAnswers},

    // The command line is not read.
    {"ArgumentsAreIgnored",
     "1 0",
     2,
     "100 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE",
     {"--help", "6"}},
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
	EXPECT_TRUE(exitedCleanly(outcome));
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
	EXPECT_TRUE(exitedCleanly(outcome));
}

// The line the program writes to standard error when the input is UTF-16,
// which it cannot read as bytes.
const std::string kUtf16Refused =
    inLines("poll: read error: the input is UTF-16; save it as UTF-8\n");

// The poll ends on an answer with more input to come, from a file it shares
// with whoever reads the file next, as a script read from standard input
// shares it with the commands it runs: they get the rest, from just past the
// digits that ended the poll, or from the word that did, just past its sign
// where it began with one. Where the end or the rest lies past the first
// block the program reads, it must give back what it read ahead.
struct Leftover {
	const char *name;
	std::string input;
	int prompts;
	const char *shares;
	std::string rest;
	std::string error = {}; // where not empty, the run fails with it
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
	EXPECT_TRUE(exitedWith(outcome, l.error.empty() ? 0 : 1, l.error));
	EXPECT_EQ(input.rest(), l.rest);
}

// More than any library here reads ahead at once.
const std::string kPastTheFirstBlock(10000, ' ');

// Windows' C runtime buffers a stream in blocks of 4 KiB: the byte after
// this begins the second.
const std::string kToTheEndOfTheFirst4KiB = "3" + std::string(4095, ' ');

std::string crLfLines(int count)
{
	std::string lines;
	for (int i = 0; i < count; i++)
		lines += "\r\n";
	return lines;
}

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
    // The sign of a word that begins with one was taken for the start of
    // a number.
    {"WordJustPastItsMinusSign", "1 -abc", 2,
     "100 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE", "abc"},
    {"WordJustPastItsPlusSign", "1 +abc\n", 2,
     "100 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE", "abc\n"},
    {"LoneSign", "4 - 2\n", 2,
     "100 Kesk, 0 Reform, 0 IRL, 0 Sotsid, 0 Vaba, 0 EKRE", " 2\n"},
    // A word at the input's very first byte: the next reader gets it all.
    {"WordAtTheStart", "REST\n", 1, kNoAnswers, "REST\n"},

    // On Windows too, where the program reads its input as bytes: CR LF
    // line ends and Ctrl-Z are left at the same byte as elsewhere.
    {"CrLfLines", "2\r\n0\r\necho one", 2,
     "100 IRL, 0 Reform, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE", "\r\necho one"},
    {"CrLfLinesPastTheFirstBlock", "3" + crLfLines(5000) + "0\r\nREST\r\n", 2,
     "100 Sotsid, 0 Reform, 0 IRL, 0 Kesk, 0 Vaba, 0 EKRE", "\r\nREST\r\n"},
    {"CtrlZ", "1\r\n" + kCtrlZ + "\r\necho one\r\n", 2,
     "100 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE",
     kCtrlZ + "\r\necho one\r\n"},
    {"CtrlZJustPastTheFirst4KiB", kToTheEndOfTheFirst4KiB + kCtrlZ + "REST", 2,
     "100 Sotsid, 0 Reform, 0 IRL, 0 Kesk, 0 Vaba, 0 EKRE", kCtrlZ + "REST"},
    {"CtrlZPastTheFirstBlock", "3" + kPastTheFirstBlock + kCtrlZ + "REST", 2,
     "100 Sotsid, 0 Reform, 0 IRL, 0 Kesk, 0 Vaba, 0 EKRE", kCtrlZ + "REST"},

    // A byte-order mark that begins the input is taken, UTF-16's too,
    // though that input is refused; so is input that only begins like a
    // mark, as far as it does, and it ends the poll as a word does.
    {"AfterAByteOrderMark", kUtf8Mark + "4 0\nREST", 2,
     "100 Kesk, 0 Reform, 0 IRL, 0 Sotsid, 0 Vaba, 0 EKRE", "\nREST"},
    {"AfterAUtf16Mark", kUtf16LittleEndianMark + utf16("2\r\n", true), 1,
     kNoAnswers, utf16("2\r\n", true), kUtf16Refused},
    {"AfterTheFirstByteOfAUtf8Mark", kUtf8Mark.substr(0, 1) + "1 0\n", 1,
     kNoAnswers, "1 0\n"},
    {"AfterTwoBytesOfAUtf8Mark", kUtf8Mark.substr(0, 2) + "1 0\n", 1,
     kNoAnswers, "1 0\n"},
    {"AfterTheFirstByteOfAUtf16LittleEndianMark",
     kUtf16LittleEndianMark.substr(0, 1) + "1 0\n", 1, kNoAnswers, "1 0\n"},
    {"AfterTheFirstByteOfAUtf16BigEndianMark",
     kUtf16BigEndianMark.substr(0, 1) + "1 0\n", 1, kNoAnswers, "1 0\n"},
    {"FromASecondByteOrderMark", kUtf8Mark + kUtf8Mark + "1 0\n", 1, kNoAnswers,
     kUtf8Mark + "1 0\n"},
    {"FromAByteOrderMarkRightAfterAnAnswer", "1" + kUtf8Mark + "2 0\n", 2,
     "100 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE",
     kUtf8Mark + "2 0\n"},
};

INSTANTIATE_TEST_SUITE_P(Poll, Leftovers, testing::ValuesIn(kLeftovers),
                         rowName<Leftover>);

// The line the program writes to standard error when it cannot do its job.
std::string told(const char *what, int cause)
{
	return inLines(std::string("poll: ") + what +
	               " error: " + std::strerror(cause) + "\n");
}

// Puts the open descriptor `from` at the program's descriptor `fd`, or says
// `what` failed. `from` is closed unless it already was `fd`, as a descriptor
// opened in the place of a closed one is.
void putAt(int from, int fd, std::string_view what, std::string_view more = {})
{
	if (from < 0 || dup2(from, fd) < 0)
		childFailed(what, more);
	if (from != fd)
		close(from);
}

// Puts the file at `path` at the program's descriptor `fd`. Like every
// `prepare`, it runs in the child just before the program starts.
std::function<void()> openAt(int fd, const char *path, int flags)
{
	return [=] { putAt(open(path, flags, 0600), fd, "open ", path); };
}

// Standard input a pipe that holds `text` and then ends.
std::function<void()> pipedInput(std::string text)
{
	return [text = std::move(text)] {
		std::array<int, 2> ends{};
		if (pipe(ends.data()) != 0 ||
		    write(ends[1], text.data(), text.size()) !=
		        static_cast<ssize_t>(text.size()) ||
		    close(ends[1]) != 0)
			childFailed("an input pipe");
		putAt(ends[0], STDIN_FILENO, "an input pipe");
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
		    fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0)
			childFailed("a stalled input pipe");
		// ends[1] stays open in the program
		putAt(ends[0], STDIN_FILENO, "a stalled input pipe");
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
		    close(ends[1]) != 0)
			childFailed("a socket reset once");
		putAt(ends[0], STDIN_FILENO, "a socket reset once");
	};
}

// Why InputFailsOnce, below, cannot hold here: it shows how a read fails on
// Linux.
#ifdef __linux__
const char *const kNoResetOnce = nullptr;
#else
const char *const kNoResetOnce =
    "only Linux is known to fail a read once, with ECONNRESET, and then end "
    "the input, when the peer of a socket closed with data left unread";
#endif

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
	    poll(&refused, 1, 5000) != 1)
		childFailed("a socket refused on the loopback");
	putAt(fd, STDIN_FILENO, "a socket refused on the loopback");
}

// Standard output a terminal that has already hung up: nothing written to it
// can arrive.
void hungUpOutput()
{
	const int master = posix_openpt(O_RDWR | O_NOCTTY);
	if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
		childFailed("a new terminal");
	const char *const name = ptsname(master);
	if (name == nullptr)
		childFailed("ptsname");
	putAt(open(name, O_RDWR | O_NOCTTY), STDOUT_FILENO, "open ", name);
	close(master);
}

// A run whose input or output fails. The program still writes what it can,
// says why it failed in one line and exits with status 1.
struct Failure {
	const char *name;
	std::function<void()> prepare;
	std::string output; // what is still written
	std::string error;
	const char *needs = nullptr;        // a device some systems lack
	const char *notOnWindows = nullptr; // why it cannot hold there
	const char *notHere = nullptr;      // why it cannot hold on this system
	// Where not empty, the error told instead where the program's C++
	// library loses the read's cause (losesTheCauseAfterAHugeNumber).
	std::string errorWithoutTheCause = {};
};

void PrintTo(const Failure &f, std::ostream *os)
{
	*os << f.name;
}

// A stream buffer that hands out `text`, and then fails its next read with
// EAGAIN, as standard input does on a pipe that stays open and empty. It
// has no buffer: each byte is asked for on its own.
class FailsAfter : public std::streambuf {
public:
	explicit FailsAfter(std::string text) : text_(std::move(text)) {}

protected:
	int_type underflow() override
	{
		if (next_ == text_.size()) {
			errno = EAGAIN;
			return traits_type::eof();
		}
		return traits_type::to_int_type(text_[next_]);
	}

	int_type uflow() override
	{
		const int_type c = underflow();
		if (!traits_type::eq_int_type(c, traits_type::eof()))
			next_++;
		return c;
	}

private:
	std::string text_;
	std::size_t next_ = 0;
};

// Whether the program's C++ library loses the cause of a read error that
// comes right after the digits of a number beyond the range of a 64-bit
// integer. libc++ converts the digits only after the read that failed:
// libc++ 14 and 19 then leave the conversion's ERANGE in errno, libc++ 21
// the read's cause, as libstdc++ does. The library is the tests' own, as
// every program they test is built with the same library (a package's, in
// the release, with the tarball's build's), so it is asked here: a number
// just past 64 bits, then a read that fails.
bool losesTheCauseAfterAHugeNumber()
{
	FailsAfter digits("9223372036854775808");
	std::istream in(&digits);
	std::int32_t number = 0;
	in >> number;
	return errno == ERANGE;
}

class Failures : public testing::TestWithParam<Failure> {};

TEST_P(Failures, AreToldAndEndWithStatus1)
{
	const Failure &f = GetParam();
	if (f.needs != nullptr && access(f.needs, F_OK) != 0)
		GTEST_SKIP() << "this system has no " << f.needs;
	if (f.notHere != nullptr)
		GTEST_SKIP() << f.notHere;
	if (f.notOnWindows != nullptr && windowsProgram())
		GTEST_SKIP() << f.notOnWindows;
	std::string error = f.error;
	if (!f.errorWithoutTheCause.empty() && losesTheCauseAfterAHugeNumber())
		error = f.errorWithoutTheCause;
	const Poll::Outcome outcome = feed("", {}, f.prepare);
	EXPECT_EQ(outcome.output, f.output);
	EXPECT_TRUE(exitedWith(outcome, 1, error));
}

// Standard output put in place by `output`, and the input open with no
// answer waiting: had the program not stopped at the first question it could
// not write, its read would fail too and tell the wrong cause.
std::function<void()> failingOutput(std::function<void()> output)
{
	return [input = stalledInput(""), output = std::move(output)] {
		input();
		output();
	};
}

const Failure kFailures[] = {
    // Nobody can see the question, so nobody is asked to answer it.
    {"OutputToAFullDevice",
     failingOutput(openAt(STDOUT_FILENO, "/dev/full", O_WRONLY)), "",
     told("write", ENOSPC), "/dev/full"},
    {"OutputClosed", failingOutput([] { close(STDOUT_FILENO); }), "",
     told("write", EBADF)},
    {"OutputATerminalThatHasHungUp", failingOutput(hungUpOutput), "",
     told("write", EIO), nullptr, kWineCause},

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
     told("read", ECONNRESET), nullptr, kWineCause, kNoResetOnce},
    // Input that only began like a byte-order mark is a word, but the read
    // that looked for the rest of the mark failed.
    {"InputFailsWithinAUtf8Mark", inputResetOnce("\xEF"),
     asked(1) + report(kNoAnswers), told("read", ECONNRESET), nullptr,
     kWineCause, kNoResetOnce},
    {"InputFailsWithinTheEndOfAUtf8Mark", inputResetOnce("\xEF\xBB"),
     asked(1) + report(kNoAnswers), told("read", ECONNRESET), nullptr,
     kWineCause, kNoResetOnce},
    {"InputFailsWithinAUtf16LittleEndianMark", inputResetOnce("\xFF"),
     asked(1) + report(kNoAnswers), told("read", ECONNRESET), nullptr,
     kWineCause, kNoResetOnce},
    {"InputFailsWithinAUtf16BigEndianMark", stalledInput("\xFE"),
     asked(1) + report(kNoAnswers), told("read", EAGAIN), nullptr, kWineWaits},
    {"InputFailsOnceAndThenWaits", inputRefused, asked(1) + report(kNoAnswers),
     told("read", ECONNREFUSED), nullptr, kWineCause},
    // A number too large for an int keeps the read's cause. Where the
    // library loses it after a number beyond the range of a 64-bit
    // integer, the program names no cause rather than a wrong one.
    {"InputFailsAfterANumberTooLargeForAnInt", stalledInput("99999999999"),
     asked(1) + report(kNoAnswers), told("read", EAGAIN), nullptr, kWineWaits},
    {"InputFailsAfterTheLargest64BitNumber",
     stalledInput("9223372036854775807"), asked(1) + report(kNoAnswers),
     told("read", EAGAIN), nullptr, kWineWaits},
    {"InputFailsAfterTheSmallest64BitNumber",
     stalledInput("-9223372036854775808"), asked(1) + report(kNoAnswers),
     told("read", EAGAIN), nullptr, kWineWaits},
    {"InputFailsJustAboveThe64BitRange", stalledInput("9223372036854775808"),
     asked(1) + report(kNoAnswers), told("read", EAGAIN), nullptr, kWineWaits,
     nullptr, inLines("poll: read error\n")},
    {"InputFailsJustBelowThe64BitRange", stalledInput("-9223372036854775809"),
     asked(1) + report(kNoAnswers), told("read", EAGAIN), nullptr, kWineWaits,
     nullptr, inLines("poll: read error\n")},
    {"InputFailsAfterANumberFarPast64Bits",
     stalledInput("99999999999999999999"), asked(1) + report(kNoAnswers),
     told("read", EAGAIN), nullptr, kWineWaits, nullptr,
     inLines("poll: read error\n")},

    // UTF-16 cannot be read as bytes: the input is refused at its mark,
    // with nothing counted.
    {"InputInUtf16LittleEndian",
     pipedInput(kUtf16LittleEndianMark + utf16("1\r\n", true)),
     asked(1) + report(kNoAnswers), kUtf16Refused},
    {"InputInUtf16BigEndian",
     pipedInput(kUtf16BigEndianMark + utf16("1\r\n", false)),
     asked(1) + report(kNoAnswers), kUtf16Refused},
};

INSTANTIATE_TEST_SUITE_P(Poll, Failures, testing::ValuesIn(kFailures),
                         rowName<Failure>);

// Past the file size limit (`ulimit -f`), SIGXFSZ ends the poll at once;
// with the signal ignored, the write fails. The limit lets through exactly
// what should arrive, and input that stays open fails when the program reads
// past `input`.
struct SizeLimit {
	const char *name;
	const char *input;
	std::string arrives;
};

void PrintTo(const SizeLimit &l, std::ostream *os)
{
	*os << l.name;
}

class SizeLimits : public testing::TestWithParam<SizeLimit> {
protected:
	// Runs the program with its output to `output`, under the row's limit.
	static Poll::Outcome runInto(const SharedFile &output,
	                             bool ignoreSigxfsz)
	{
		const SizeLimit &l = GetParam();
		const std::function<void()> input = stalledInput(l.input);
		const std::function<void()> atOutput = output.at(STDOUT_FILENO);
		const rlimit limit{l.arrives.size(), l.arrives.size()};
		return feed("", {}, [&] {
			input();
			atOutput();
			if ((ignoreSigxfsz &&
			     std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) ||
			    setrlimit(RLIMIT_FSIZE, &limit) != 0)
				childFailed("a file size limit");
		});
	}
};

TEST_P(SizeLimits, EndThePollBySigxfsz)
{
	if (windowsProgram())
		GTEST_SKIP() << kNoSigxfsz;
	const SharedFile output;
	const Poll::Outcome outcome = runInto(output, false);
	EXPECT_EQ(output.contents(), GetParam().arrives);
	EXPECT_TRUE(killedBy(outcome, SIGXFSZ));
}

TEST_P(SizeLimits, StopTheOutputWithFileTooLarge)
{
	if (windowsProgram())
		GTEST_SKIP() << kWineCause;
	const SharedFile output;
	const Poll::Outcome outcome = runInto(output, true);
	EXPECT_EQ(output.contents(), GetParam().arrives);
	EXPECT_TRUE(exitedWith(outcome, 1, told("write", EFBIG)));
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
	EXPECT_TRUE(exitedWith(outcome, 1, told("write", EIO)));
}

INSTANTIATE_TEST_SUITE_P(Poll, HangUps,
                         testing::Values(Channel::Terminal,
                                         Channel::PipeToTerminal),
                         [](const testing::TestParamInfo<Channel> &row) {
	                         return row.param == Channel::Terminal
	                                    ? "AnswersFromTheTerminal"
	                                    : "AnswersFromAPipe";
                         });

// Linux shows the system call that a process waits in. Waits, within the
// deadline, until the process `pid` waits in a read of its standard input.
testing::AssertionResult waitsInARead(pid_t pid)
{
	const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
	const std::string reading = std::to_string(SYS_read) + " 0x0 ";
	const auto until = std::chrono::steady_clock::now() + kPatience;
	std::string seen;
	while (std::chrono::steady_clock::now() < until) {
		std::ifstream file(path);
		if (!std::getline(file, seen))
			return testing::AssertionFailure()
			       << "cannot read " << path;
		if (seen.rfind(reading, 0) == 0)
			return testing::AssertionSuccess();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return testing::AssertionFailure()
	       << path << " shows \"" << seen
	       << "\", not a read of standard input";
}

// Stops the process `pid`, a child of the tests, and waits until it has
// stopped. An exit is left for the runner to reap.
testing::AssertionResult stops(pid_t pid)
{
	siginfo_t info{};
	if (kill(pid, SIGSTOP) != 0 ||
	    waitid(P_PID, static_cast<id_t>(pid), &info,
	           WSTOPPED | WEXITED | WNOWAIT) != 0)
		return testing::AssertionFailure()
		       << "cannot stop process " << pid << ": "
		       << std::strerror(errno);
	if (info.si_code != CLD_STOPPED)
		return testing::AssertionFailure()
		       << "process " << pid << " ended before it stopped";
	return testing::AssertionSuccess();
}

// Whether this system shows the system call that a process waits in: Linux
// does, where /proc is mounted.
bool showsSystemCalls()
{
	std::ifstream self("/proc/self/syscall");
	std::string line;
	return static_cast<bool>(std::getline(self, line));
}

// Where only the answers come from the terminal, and the report goes to a
// pipe, a hang-up of that terminal while the poll waits for an answer fails
// the read instead (the program ignores SIGHUP, as under nohup): the report
// is written, and the read error told after it. (A read that begins after
// the hang-up finds the end of input.)
TEST(Poll, TellsAHangUpOfTheInputTerminalAsAReadError)
{
	if (windowsProgram())
		GTEST_SKIP() << kWineConsole;
	if (!showsSystemCalls())
		GTEST_SKIP()
		    << "this system does not show the system call that a "
		       "process waits in (/proc/self/syscall)";
	Terminal terminal = openTerminal();

	// The program leads a session of its own, with the terminal as its
	// controlling one: the session's id is its process id.
	Poll poll(Channel::Pipe, {}, [fd = terminal.side.get()] {
		if (std::signal(SIGHUP, SIG_IGN) == SIG_ERR || setsid() < 0)
			childFailed("a session for the input's terminal");
#ifdef TIOCSCTTY
		if (ioctl(fd, TIOCSCTTY, 0) != 0)
			childFailed("TIOCSCTTY");
#endif
		if (dup2(fd, STDIN_FILENO) < 0)
			childFailed("dup2 the input's terminal");
	});
	terminal.side.reset();
	ASSERT_TRUE(poll.waitFor(asked(1)));
	const pid_t program = tcgetsid(terminal.master.get());
	if (program < 0)
		setUpFailed("tcgetsid");
	ASSERT_TRUE(waitsInARead(program));
	terminal.master.reset();

	const Poll::Outcome outcome = poll.finish();
	EXPECT_EQ(outcome.output, asked(1) + report(kNoAnswers));
	EXPECT_TRUE(exitedWith(outcome, 1, told("read", EIO)));
}

// While the poll waits for an answer at its controlling terminal, the
// terminal ends it with a signal at its default action, with nothing more
// written: the terminal hangs up, as when its window is closed, or the person
// types Ctrl-C, which the terminal echoes.
struct TerminalSignal {
	const char *name;
	std::function<void(Poll &)> act;
	int signal;
	std::string echo;
};

void PrintTo(const TerminalSignal &t, std::ostream *os)
{
	*os << t.name;
}

class TerminalSignals : public testing::TestWithParam<TerminalSignal> {};

// The process id of the program, which a `prepare` sends on a pipe just
// before the program starts.
class ProcessId {
public:
	ProcessId() : ends_(makePipe()) {}

	[[nodiscard]] std::function<void()> sender() const
	{
		return [fd = ends_.write.get()] {
			const pid_t pid = getpid();
			if (write(fd, &pid, sizeof pid) !=
			    static_cast<ssize_t>(sizeof pid))
				childFailed("send the process id");
		};
	}

	// Once the program has started.
	pid_t received()
	{
		ends_.write.reset();
		pid_t pid = 0;
		if (read(ends_.read.get(), &pid, sizeof pid) !=
		    static_cast<ssize_t>(sizeof pid))
			setUpFailed("receive the process id");
		return pid;
	}

private:
	Pipe ends_;
};

TEST_P(TerminalSignals, EndThePollAtOnce)
{
	if (windowsProgram())
		GTEST_SKIP() << kWineConsole;
	const TerminalSignal &t = GetParam();
	ProcessId id;
	Poll poll(Channel::Terminal, {}, id.sender());
	const pid_t program = id.received();
	std::string screen = onScreen(asked(1));
	ASSERT_TRUE(poll.waitFor(screen));
	poll.type("2\n");
	screen += onScreen("2\n" + asked(1));
	ASSERT_TRUE(poll.waitFor(screen));
	if (showsSystemCalls()) {
		ASSERT_TRUE(waitsInARead(program));
	}
	// The terminal acts while the program is stopped. A hang-up has sent
	// SIGHUP once it is over, so the signal waits for the program when it
	// goes on. A running program could end by an error first: the hang-up
	// wakes its read with one, and fails its writes, a moment before the
	// signal.
	ASSERT_TRUE(stops(program));
	t.act(poll);
	if (kill(program, SIGCONT) != 0)
		setUpFailed("SIGCONT");

	const Poll::Outcome outcome = poll.finish();
	EXPECT_EQ(outcome.output, screen + t.echo);
	EXPECT_TRUE(killedBy(outcome, t.signal));
}

const TerminalSignal kTerminalSignals[] = {
    {"HangUp", [](Poll &poll) { poll.hangUp(); }, SIGHUP, ""},
    {"CtrlC", [](Poll &poll) { poll.type("\x03"); }, SIGINT, "^C"},
};

INSTANTIATE_TEST_SUITE_P(Poll, TerminalSignals,
                         testing::ValuesIn(kTerminalSignals),
                         rowName<TerminalSignal>);

// A socket on which each write is a message of its own (SOCK_SEQPACKET):
// the program writes on one end, at one of its descriptors, and the test
// reads the other, so that it sees how the program's writes were cut.
class Messages {
public:
	Messages()
	{
		std::array<int, 2> ends{};
		if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends.data()) != 0)
			setUpFailed("socketpair SOCK_SEQPACKET");
		mine_ = Descriptor(ends[0]);
		theirs_ = Descriptor(ends[1]);
		closeOnExec(mine_);
		closeOnExec(theirs_);
	}

	// A `prepare` that puts the program's end at its descriptor `fd`.
	[[nodiscard]] std::function<void()> at(int fd) const
	{
		return [from = theirs_.get(), fd] {
			if (dup2(from, fd) < 0)
				childFailed("dup2 a socket");
		};
	}

	// Every message the program has written, in order, once it has
	// exited.
	std::vector<std::string> received()
	{
		theirs_.reset();
		std::vector<std::string> messages;
		std::array<char, 65536> buffer{};
		ssize_t n = 0;
		while ((n = recv(mine_.get(), buffer.data(), buffer.size(),
		                 MSG_DONTWAIT)) > 0)
			messages.emplace_back(buffer.data(),
			                      static_cast<std::size_t>(n));
		return messages;
	}

private:
	Descriptor mine_;
	Descriptor theirs_;
};

// Why a run whose writes all go to a socket cannot hold under Wine.
const char *const kWineSilent =
    "under Wine, a run that writes nothing on the runner's pipes is taken "
    "for one that Wine failed to start, and made again (retryOnce)";

// `text`, whose every line ends, cut after each line end.
std::vector<std::string> linesOf(const std::string &text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line + '\n');
	return lines;
}

// Each line the program writes is flushed at its end, in one write, so that
// a reader sees it whole as soon as it is written: every menu line, the
// prompt, and every report line. A pipe may hand several writes to one
// read; a socket of messages does not.
TEST(Poll, WritesEachLineAtItsEnd)
{
	if (windowsProgram())
		GTEST_SKIP() << kWineSilent;
	Messages output;
	const Poll::Outcome outcome =
	    feed("3\n1\n0\n", {}, output.at(STDOUT_FILENO));
	EXPECT_TRUE(exitedCleanly(outcome));

	std::vector<std::string> writes;
	const std::vector<std::string> menu = linesOf(inLines(kMenu));
	for (int question = 0; question < 3; question++) {
		writes.insert(writes.end(), menu.begin(), menu.end());
		writes.push_back(kPrompt);
	}
	const std::vector<std::string> shares = linesOf(
	    report("50 Reform, 50 Sotsid, 0 IRL, 0 Kesk, 0 Vaba, 0 EKRE"));
	writes.insert(writes.end(), shares.begin(), shares.end());
	EXPECT_EQ(output.received(), writes);
}

// The line that says why the poll failed is written in one write, so that it
// is not split among the lines of others who write on the same standard
// error.
struct ErrorLine {
	const char *name;
	std::function<void()> prepare;
	std::string line;
	const char *needs = nullptr;        // a device some systems lack
	const char *notOnWindows = nullptr; // why it cannot hold there
};

void PrintTo(const ErrorLine &e, std::ostream *os)
{
	*os << e.name;
}

class ErrorLines : public testing::TestWithParam<ErrorLine> {};

TEST_P(ErrorLines, AreWrittenInOneWrite)
{
	const ErrorLine &e = GetParam();
	if (e.needs != nullptr && access(e.needs, F_OK) != 0)
		GTEST_SKIP() << "this system has no " << e.needs;
	if (e.notOnWindows != nullptr && windowsProgram())
		GTEST_SKIP() << e.notOnWindows;
	Messages errors;
	const std::function<void()> atErrors = errors.at(STDERR_FILENO);
	const Poll::Outcome outcome = feed("", {}, [&] {
		e.prepare();
		atErrors();
	});
	EXPECT_TRUE(exitedWith(outcome, 1, ""));
	EXPECT_EQ(errors.received(), std::vector<std::string>{e.line});
}

const ErrorLine kErrorLines[] = {
    {"WriteError", openAt(STDOUT_FILENO, "/dev/full", O_WRONLY),
     told("write", ENOSPC), "/dev/full", kWineSilent},
    {"ReadError", openAt(STDIN_FILENO, "/", O_RDONLY), told("read", EISDIR),
     nullptr, kWineCause},
    {"Utf16Refused", pipedInput(kUtf16LittleEndianMark + utf16("1", true)),
     kUtf16Refused},
};

INSTANTIATE_TEST_SUITE_P(Poll, ErrorLines, testing::ValuesIn(kErrorLines),
                         rowName<ErrorLine>);

// The program is answered once more after its reader, such as `head`, has
// quit: the answer 1 asks the question again, the answer 0 asks for the
// report.
struct Quit {
	const char *name;
	const char *answer;
};

void PrintTo(const Quit &q, std::ostream *os)
{
	*os << q.name;
}

class AReaderThatQuits : public testing::TestWithParam<Quit> {};

Poll::Outcome answerAfterTheReaderQuits(const std::string &answer,
                                        const std::function<void()> &prepare)
{
	Poll poll(Channel::Pipe, {}, prepare);
	EXPECT_TRUE(poll.waitFor(asked(1)));
	poll.stopReading();
	poll.type(answer + "\n");
	return poll.finish();
}

TEST_P(AReaderThatQuits, EndsThePollBySigpipe)
{
	if (windowsProgram())
		GTEST_SKIP() << kNoSigpipe;
	EXPECT_TRUE(killedBy(answerAfterTheReaderQuits(GetParam().answer, {}),
	                     SIGPIPE));
}

TEST_P(AReaderThatQuits, IsToldAsABrokenPipeWhenSigpipeIsIgnored)
{
	if (windowsProgram())
		GTEST_SKIP() << kWineCause;
	const Poll::Outcome outcome =
	    answerAfterTheReaderQuits(GetParam().answer, [] {
		    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR)
			    childFailed("SIGPIPE");
	    });
	EXPECT_EQ(outcome.output, asked(1));
	EXPECT_TRUE(exitedWith(outcome, 1, told("write", EPIPE)));
}

const Quit kQuits[] = {
    {"BeforeTheNextQuestion", "1"},
    {"BeforeTheReport", "0"},
};

INSTANTIATE_TEST_SUITE_P(Poll, AReaderThatQuits, testing::ValuesIn(kQuits),
                         rowName<Quit>);

} // namespace
