/*
 * Runs the tools behind the console window's tests and checks that the display and Wine are there
 * for them. A command goes through Started and comes back as a Result: run() returns it whatever
 * it says, while step() throws on anything but exit status 0 in time. The display's details are
 * read from files in the scratch directory each time they are asked for. Settings reach the tools
 * through this process's environment, so useTheRun() or useWine() must come before the programs
 * that depend on them.
 */
#include "console.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

// The programs that the fixtures and the tests run, with the Debian package
// that has each: a missing one is named with it.
const std::array<std::pair<const char *, const char *>, 5> kTools = {{
    {"Xvfb", "xvfb"},
    {"xdotool", "xdotool"},
    {"wine", "wine"},
    {"wineboot", "wine"},
    {"wineserver", "wine"},
}};

// Whether `tool` is a program on PATH, as a shell finds it.
bool onPath(const std::string &tool)
{
	std::istringstream path(environment("PATH"));
	// An empty entry means the current directory: "/usr/bin::/bin" gives three entries, and the
	// middle one is tried as "./" plus the tool.
	for (std::string directory; std::getline(path, directory, ':');)
		if (access(((directory.empty() ? "." : directory) + "/" + tool)
		               .c_str(),
		           X_OK) == 0)
			return true;
	return false;
}

// Where `errors` say that a tool could not be started, the package that
// has it; otherwise nothing.
std::string whereToGet(const std::string &errors)
{
	if (errors.rfind(kChildFailed, 0) != 0)
		return "";
	// The colon and blank after the name keep "wine" from matching a message about "wineboot".
	for (const auto &[tool, package] : kTools)
		if (errors.find(std::string("execvp ") + tool + ": ") !=
		    std::string::npos)
			return std::string(" (") + tool +
			       " comes with Debian's " + package + ")";
	return "";
}

// The state of process `pid` as /proc tells it ('Z' for a zombie); '?'
// where it has none.
char processState(pid_t pid)
{
	// The line begins like "1234 (Xvfb) S 1", so two words are skipped to reach the state. Where
	// the file is missing the text is empty, each extraction fails, and `state` keeps its '?'.
	std::istringstream stat(
	    readFile("/proc/" + std::to_string(pid) + "/stat"));
	std::string skipped;
	char state = '?';
	// The name, in parentheses, has no blank in Xvfb's case.
	stat >> skipped >> skipped >> state;
	return state;
}

// A command's words, each followed by a blank.
std::string joined(const std::vector<std::string> &command)
{
	std::string words;
	for (const std::string &word : command)
		words += word + ' ';
	return words;
}

} // namespace

std::string scratch()
{
	std::string base = environment("POLL_CONSOLE_RUN");
	// Going on with an empty base would make inScratch("display") name "/display", at the root of
	// the file system.
	if (base.empty())
		throw std::runtime_error(
		    "POLL_CONSOLE_RUN is not set: it names the directory of "
		    "the console window's tests, which the fixtures make");
	return base;
}

std::string inScratch(const std::string &name)
{
	return scratch() + "/" + name;
}

std::string folder()
{
	return inScratch("poll for Windows");
}

std::string readFile(const std::string &path)
{
	const std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	// Copies until the end of the stream without asking for a size first, as files in /proc report
	// a size of 0. A file that did not open adds nothing, so the result is empty.
	text << in.rdbuf();
	return text.str();
}

void writeFile(const std::filesystem::path &path, const std::string &text)
{
	std::ofstream out(path, std::ios::binary);
	out << text;
	// The flush brings out a write error while it can still be thrown; the destructor would close
	// the file and say nothing. A failed open ends here too.
	if (!out.flush())
		throw std::runtime_error("cannot write " + path.string());
}

std::string missingTools()
{
	std::string missing;
	for (const auto &[tool, package] : kTools)
		if (!onPath(tool))
			missing += std::string(missing.empty() ? "" : ", ") +
			           tool + " (Debian's " + package + ")";
	return missing.empty()
	           ? ""
	           : "These programs are missing from PATH: " + missing;
}

bool succeeded(const Result &result)
{
	// `inTime` has to be tested first: finish() gives a run that missed its deadline a wait status
	// of 0, which would otherwise read as a clean exit.
	return result.inTime && WIFEXITED(result.wstatus) &&
	       WEXITSTATUS(result.wstatus) == 0;
}

bool notStarted(const Result &result)
{
	// A program may exit with 127 for reasons of its own, so the errors must also begin with the
	// runner's message.
	return result.inTime && WIFEXITED(result.wstatus) &&
	       WEXITSTATUS(result.wstatus) == 127 &&
	       result.errors.rfind(kChildFailed, 0) == 0;
}

std::ostream &operator<<(std::ostream &os, const Result &result)
{
	if (!result.inTime)
		os << "still running at its deadline";
	else if (WIFEXITED(result.wstatus))
		os << "exit status " << WEXITSTATUS(result.wstatus);
	else
		os << "killed by signal " << WTERMSIG(result.wstatus);
	if (notStarted(result))
		os << whereToGet(result.errors);
	if (!result.output.empty())
		os << ", and on standard output:\n" << result.output;
	if (!result.errors.empty())
		os << ", and on standard error:\n" << result.errors;
	return os;
}

std::string describe(const Result &result)
{
	std::ostringstream os;
	os << result;
	return os.str();
}

Started::Started(const std::vector<std::string> &command,
                 const std::function<void()> &prepare)
{
	null_ = Descriptor(open("/dev/null", O_RDWR));
	if (!null_)
		setUpFailed("open /dev/null");
	closeOnExec(null_);
	child_ = spawn(command, null_.get(), output_.descriptor(),
	               errors_.descriptor(), prepare);
}

Result Started::finish(Clock::time_point until)
{
	// No status by `until` means that it still runs. The kill comes before the files are read, so
	// the Result holds what the program wrote up to its end.
	const std::optional<int> wstatus = child_.wait(until);
	child_.kill();
	return {wstatus.has_value(), wstatus.value_or(0), output_.contents(),
	        errors_.contents()};
}

std::optional<Result> Started::ended()
{
	if (!child_)
		return ended_;
	// A deadline of now makes this a look, not a wait. The Result is kept, as a process's wait
	// status can be collected only once and later calls must give the same answer.
	if (const std::optional<int> wstatus = child_.wait(Clock::now()))
		ended_ = Result{true, *wstatus, output_.contents(),
		                errors_.contents()};
	return ended_;
}

std::string Started::written() const
{
	return output_.contents() + errors_.contents();
}

Result run(const std::vector<std::string> &command, Clock::time_point until)
{
	Started started(command);
	return started.finish(until);
}

Result run(const std::vector<std::string> &command)
{
	return run(command, Clock::now() + kPatience);
}

void step(const std::vector<std::string> &command, Clock::time_point until)
{
	const Result result = run(command, until);
	if (!succeeded(result))
		throw std::runtime_error(joined(command) +
		                         "failed: " + describe(result));
}

void step(const std::vector<std::string> &command)
{
	step(command, Clock::now() + kPatience);
}

bool alive(pid_t pid)
{
	// Signal 0 delivers nothing and only asks whether the process exists; EPERM means that it
	// does, under another user. A zombie still answers, so its state is looked at as well.
	return (kill(pid, 0) == 0 || errno == EPERM) &&
	       processState(pid) != 'Z';
}

Display display()
{
	Display shown;
	shown.number = readFile(inScratch("display"));
	const std::string pid = readFile(inScratch("xvfb.pid"));
	// A missing file gives -1, which displayLost() turns away.
	shown.xvfb = pid.empty() ? -1 : std::stoi(pid);
	shown.socket = readFile(inScratch("xvfb.socket"));
	return shown;
}

std::string socketOf(const Display &shown)
{
	return "/tmp/.X11-unix/X" + shown.number;
}

std::string inodeOf(const std::string &path)
{
	struct stat status = {};
	if (stat(path.c_str(), &status) != 0)
		return "";
	// An inode number is unique only within its file system, so the device goes with it, as in
	// "25:1042".
	return std::to_string(status.st_dev) + ":" +
	       std::to_string(status.st_ino);
}

// The run's Xvfb is no child of this process: once ended, it may stay a
// zombie until init reaps it, and killed, it leaves its socket behind.
std::string displayLost()
{
	const Display shown = display();
	// This comes before alive(), as kill() takes 0 and negative numbers for groups of processes.
	// An empty recorded inode is refused as well, since it would equal that of a missing socket.
	if (shown.number.empty() || shown.xvfb <= 0 || shown.socket.empty())
		return "the display's fixture left no display in " + scratch();
	const std::string xvfb =
	    "the run's Xvfb (process " + std::to_string(shown.xvfb) + ")";
	if (!alive(shown.xvfb))
		return xvfb + " has ended";
	if (inodeOf(socketOf(shown)) != shown.socket)
		return xvfb + " runs, but " + socketOf(shown) +
		       " is no longer its socket";
	return "";
}

std::string displayState()
{
	const Display shown = display();
	const std::string lost = displayLost();
	std::string state = "\nThe display :" + shown.number + ": " +
	                    (lost.empty() ? "the run's Xvfb serves it" : lost);
	// xdotool has to connect to the display to answer, so this tries the server itself. It uses
	// DISPLAY from the environment.
	const Result probed = run({"xdotool", "getdisplaygeometry"});
	if (notStarted(probed))
		state += "; whether it takes clients is not known, as "
		         "xdotool could not be started (" +
		         describe(probed) + ")";
	else if (succeeded(probed))
		state += ", and it takes clients";
	else
		state +=
		    ", and it takes no clients (xdotool: " + describe(probed) +
		    ")";
	const std::string log = readFile(inScratch("xvfb.log"));
	if (!log.empty())
		state += "\nXvfb wrote:\n" + log;
	return state;
}

std::optional<std::vector<std::string>> windows(std::string &why)
{
	// Checked before the search, so that the windows of another server on the same number are
	// never taken for the run's.
	if (const std::string lost = displayLost(); !lost.empty()) {
		why = "no window was searched for, as " + lost + displayState();
		return std::nullopt;
	}
	const Result found = run({"xdotool", "search", "--onlyvisible",
	                          "--class", "^conhost\\.exe$"});
	// Finding none is exit status 1 and nothing said.
	if (!found.inTime || !WIFEXITED(found.wstatus) ||
	    WEXITSTATUS(found.wstatus) > 1 || !found.errors.empty()) {
		why = "xdotool search: " + describe(found) + displayState();
		return std::nullopt;
	}
	std::vector<std::string> ids;
	std::istringstream in(found.output);
	for (std::string id; in >> id;)
		ids.push_back(id);
	// An empty list is a search that worked and found no window; a failed one has returned nothing
	// above. Callers rely on the difference to know that a window has closed.
	return ids;
}

void useWine()
{
	const std::array<std::pair<const char *, const char *>, 3> variables = {
	    {
	        {"WINEDEBUG", "-all"},
	        {"WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d"},
	        {"LC_ALL", "C"},
	    }};
	// The last argument, 1, replaces a value that the user's environment already has.
	for (const auto &[name, value] : variables)
		if (setenv(name, value, 1) != 0)
			setUpFailed(std::string("setenv ") + name);
}

void useTheRun()
{
	const std::string number = display().number;
	if (number.empty())
		throw std::runtime_error("The display's fixture named no "
		                         "display in " +
		                         inScratch("display"));
	if (setenv("DISPLAY", (":" + number).c_str(), 1) != 0 ||
	    setenv("XAUTHORITY", inScratch("Xauthority").c_str(), 1) != 0)
		setUpFailed("setenv DISPLAY");
	useWine();
}

void startWine(const std::vector<std::string> &first, Clock::time_point until)
{
	for (const char *const variable : {"WINEPREFIX", "XDG_RUNTIME_DIR"}) {
		const std::string directory = environment(variable);
		if (directory.empty())
			throw std::runtime_error(std::string(variable) +
			                         " is not set");
		// mkdir makes no parent directories, and it fails where the directory exists, so a prefix
		// left by an earlier run is not used again.
		if (mkdir(directory.c_str(), 0700) != 0)
			setUpFailed("mkdir " + directory);
	}
	useWine();
	// The prefix is ready once the server that wrote it has ended.
	step({"wineboot", "-i"}, until);
	step({"wineserver", "-w"}, until);
	// This must follow the -w: a persistent server stays on with no client left, and waiting for
	// it to end would last until the deadline.
	step({"wineserver", "-p"}, until);
	// Wine's loader now and then fails to start a program, so that once
	// it is tried again (retryOnce).
	Result tried = run(first, until);
	// The second try shares `until` with the first, so a retry does not lengthen the set-up.
	if (bool retried = false;
	    !succeeded(tried) &&
	    retryOnce(tried.output, tried.errors, false, retried))
		tried = run(first, until);
	if (!succeeded(tried))
		throw std::runtime_error(joined(first) +
		                         "failed: " + describe(tried));
}

void openTheDesktop(Clock::time_point until)
{
	step({"wine", "start", "/wait", "cmd", "/c", "exit"}, until);
	for (std::string why;;) {
		// A failed search is tried again and not taken for a closed window. Looking before the
		// deadline is checked gives at least one search, even where the step above used up the
		// time.
		const auto open = windows(why);
		if (open && open->empty())
			return;
		if (Clock::now() >= until)
			throw std::runtime_error(
			    open ? "The first console window did not close"
			         : why);
		std::this_thread::sleep_for(kPollInterval);
	}
}

void stopWine()
{
	// -w waits until the server has ended, which -k only asks of it; -k
	// fails where no server is left to end, which is no failure here.
	run({"wineserver", "-k"});
	// Unlike the -k, this must succeed: a server still running after kPatience throws.
	step({"wineserver", "-w"});
}
