// The test fixtures that start Wine and the console window's display before
// the tests that need them, and end them after, each a CTest test of its
// own (tests/CMakeLists.txt sets their directories and Wine's environment):
//   fixture start-wine DIR PROGRAM   Wine's prefix and server in DIR, for
//                                    the suite under Wine, PROGRAM run once;
//   fixture stop-wine DIR            end that server, and remove DIR;
//   fixture start-display            Xvfb, on a display it finds free, with
//                                    a cookie of the run's own, in the
//                                    console tests' directory, scratch();
//   fixture start-console            the poll's folder, with poll.exe
//                                    (POLL_CONSOLE_PROGRAM) and run-poll.cmd
//                                    (POLL_CONSOLE_LAUNCHER) in it, the
//                                    reader (POLL_CONSOLE_READER), and Wine's
//                                    prefix and server, on that display;
//   fixture stop-console, stop-display   end them, and remove it all.
// A start also leaves a watchdog behind: should the CTest that runs it end
// before the stop has run (Ctrl-C, or CTest killed), the watchdog ends what
// the start started and removes its directory. Every wait of Wine's starts
// ends by one deadline, kStartBudget, and each of the display's start within
// kPatience: both fit in their CTest time-out.

#include "console.hpp"
#include "runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every wait of Wine's starts, Wine's first, which makes its prefix, among
// them, ends by this; the starts' CTest time-out (tests/CMakeLists.txt)
// leaves room for the kills that end what is still running then.
constexpr auto kStartBudget = std::chrono::seconds(150);

// Between two looks of the watchdog at the CTest it watches.
constexpr auto kWatchInterval = std::chrono::milliseconds(500);

// The console window, in characters: tall enough for a whole run through
// the launcher, so that nothing scrolls out of sight. Wine keeps its size in
// the registry as rows in the high word and columns in the low one.
const char *const kWindowSize = "0x00280050"; // 40 rows of 80

// A directory of mode 700, made afresh: anything a killed run of the same
// name left in it goes.
void makeAfresh(const fs::path &directory)
{
	fs::remove_all(directory);
	fs::create_directories(directory);
	fs::permissions(directory, fs::perms::owner_all);
}

// Leaves a watchdog of `directory` behind (see the head of this file), in a
// session of its own, away from the signals of a Ctrl-C, and on files,
// away from CTest's pipes: CTest waits for those to close.
void leaveAWatchdog(const std::string &self, const fs::path &directory)
{
	Started watchdog(
	    {self, "watch", std::to_string(getppid()), directory.string()}, [] {
		    if (setsid() < 0)
			    childFailed("setsid");
	    });
	static_cast<void>(watchdog.child().release());
}

// The processes, other than this one, whose environment names `directory`:
// the run's tests, and the Wine programs, Wine servers and Xvfb that they
// and the fixtures started. A test that outlives its CTest would start
// Wine's server again.
std::vector<pid_t> processesOf(const fs::path &directory)
{
	std::vector<pid_t> found;
	for (const fs::directory_entry &entry :
	     fs::directory_iterator("/proc")) {
		const std::string name = entry.path().filename().string();
		if (name.find_first_not_of("0123456789") != std::string::npos)
			continue;
		const std::string variables =
		    readFile(entry.path().string() + "/environ");
		const auto pid = static_cast<pid_t>(std::stol(name));
		const std::string named = "=" + directory.string();
		const bool names =
		    variables.find(named + '/') != std::string::npos ||
		    variables.find(named + '\0') != std::string::npos;
		if (names && pid != getpid())
			found.push_back(pid);
	}
	return found;
}

// The watchdog itself: it ends once `directory` is gone, or, when CTest
// (`ctest`) ends first, ends Wine's server, then every process of the run
// (processesOf), and removes `directory`.
void watch(pid_t ctest, const fs::path &directory)
{
	while (alive(ctest) && fs::exists(directory))
		std::this_thread::sleep_for(kWatchInterval);
	if (!fs::exists(directory))
		return;
	if (fs::exists(environment("WINEPREFIX"))) {
		useWine();
		run({"wineserver", "-k"});
	}
	const Clock::time_point until = Clock::now() + kPatience;
	for (std::vector<pid_t> left = processesOf(directory);
	     !left.empty() && Clock::now() < until;
	     left = processesOf(directory)) {
		for (const pid_t pid : left)
			kill(pid, SIGKILL);
		std::this_thread::sleep_for(kPollInterval);
	}
	fs::remove_all(directory);
}

// Fails naming the tools that are missing, where any is.
void needTools()
{
	if (const std::string missing = missingTools(); !missing.empty())
		throw std::runtime_error(missing);
}

// An X authority file entry for MIT-MAGIC-COOKIE-1, on any address: the
// family FamilyWild, then each field its length (two bytes, high first)
// and its bytes. An X server reads the cookie of every entry of its -auth
// file; a client takes the one of its display's number.
std::string authority(const std::string &number, const std::string &cookie)
{
	std::string entry = {'\xFF', '\xFF'};
	for (const std::string &field :
	     {std::string(), number, std::string("MIT-MAGIC-COOKIE-1"), cookie})
		entry += std::string{static_cast<char>(field.size() >> 8U),
		                     static_cast<char>(field.size() & 0xFFU)} +
		         field;
	return entry;
}

// 16 random bytes.
std::string newCookie()
{
	const Descriptor urandom(open("/dev/urandom", O_RDONLY));
	std::array<char, 16> bytes{};
	if (!urandom || read(urandom.get(), bytes.data(), bytes.size()) !=
	                    static_cast<ssize_t>(bytes.size()))
		setUpFailed("read /dev/urandom");
	return {bytes.begin(), bytes.end()};
}

// Xvfb, on a display it finds free, which it names once it takes clients,
// and only with the run's cookie; it runs on after this process, in a
// session of its own, away from CTest's signals to the fixture, until
// stopDisplay. An X server resets whenever its last client leaves, and a
// client that connects during the reset can be refused: xdotool, which the
// tests run every few milliseconds, is often the last. Wine's desktop
// process, which connects once for the whole server, then starts without
// its display driver, and no window of that server can open again. So Xvfb
// never resets.
void startDisplay(const std::string &self)
{
	needTools();
	const std::string directory = scratch();
	makeAfresh(directory);
	leaveAWatchdog(self, directory);
	const std::string cookie = newCookie();
	writeFile(inScratch("xvfb.auth"), authority("", cookie));

	Pipe ends = makePipe();
	const Descriptor number = std::move(ends.read);
	Descriptor named = std::move(ends.write);
	const Descriptor log(open(inScratch("xvfb.log").c_str(),
	                          O_WRONLY | O_CREAT | O_TRUNC, 0600));
	if (!log)
		setUpFailed("open " + inScratch("xvfb.log"));
	closeOnExec(log);
	const int keep = named.get();
	Started xvfb({"Xvfb", "-displayfd", std::to_string(keep), "-auth",
	              inScratch("xvfb.auth"), "-noreset", "-screen", "0",
	              "1280x800x24", "-nolisten", "tcp"},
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
		    "\nXvfb wrote:\n" + readFile(inScratch("xvfb.log")));
	const std::string shown = said.substr(0, said.find('\n'));
	writeFile(inScratch("Xauthority"), authority(shown, cookie));
	writeFile(inScratch("display"), shown);
	writeFile(inScratch("xvfb.socket"), inodeOf(socketOf(display())));
	writeFile(inScratch("xvfb.pid"),
	          std::to_string(xvfb.child().release()));
	useTheRun();
	try {
		step({"xdotool", "getdisplaygeometry"});
	} catch (const std::exception &e) {
		throw std::runtime_error(e.what() + displayState());
	}
}

void stopDisplay()
{
	if (displayLost().empty()) {
		const pid_t xvfb = display().xvfb;
		kill(xvfb, SIGTERM);
		const Clock::time_point until = Clock::now() + kPatience;
		while (alive(xvfb) && Clock::now() < until)
			std::this_thread::sleep_for(kPollInterval);
		if (alive(xvfb))
			kill(xvfb, SIGKILL);
	}
	fs::remove_all(scratch());
}

// The registry, so that the console windows that Wine opens are 40 rows
// high and, with no window manager to hand Wine the focus, take keys as the
// X input focus, which the tests set, follows them. Then Wine's desktop
// (openTheDesktop), and what Wine's cmd writes for `pause`. The server stays
// until stopConsole, so that no test starts it, or its services, again.
void startConsole()
{
	const Clock::time_point until = Clock::now() + kStartBudget;
	needTools();
	const std::array<std::pair<const char *, std::string>, 3> inputs = {{
	    {"POLL_CONSOLE_PROGRAM", folder()},
	    {"POLL_CONSOLE_LAUNCHER", folder()},
	    {"POLL_CONSOLE_READER", scratch()},
	}};
	fs::create_directory(folder());
	for (const auto &[name, into] : inputs) {
		const fs::path file = environment(name);
		if (file.empty())
			throw std::runtime_error(std::string(name) +
			                         " is not set");
		fs::copy_file(file, into / file.filename());
		writeFile(inScratch(name), file.filename().string());
	}
	useTheRun();
	try {
		startWine({"wine", "reg", "add", "HKCU\\Console", "/v",
		           "WindowSize", "/t", "REG_DWORD", "/d", kWindowSize,
		           "/f"},
		          until);
		step({"wine", "reg", "add", R"(HKCU\Software\Wine\X11 Driver)",
		      "/v", "UseTakeFocus", "/t", "REG_SZ", "/d", "N", "/f"},
		     until);
		openTheDesktop(until);
		const Result paused =
		    run({"wine", "cmd", "/c", "pause"}, until);
		if (!succeeded(paused) || paused.output.empty())
			throw std::runtime_error("wine cmd /c pause: " +
			                         describe(paused));
		writeFile(inScratch("pause"), paused.output);
	} catch (const std::exception &e) {
		throw std::runtime_error(e.what() + displayState());
	}
}

void stopConsole()
{
	useTheRun();
	stopWine();
}

// The suite's Wine, in `directory`, first running `program`: the poll, on
// an empty input.
void startSuiteWine(const std::string &self, const fs::path &directory,
                    const std::string &program)
{
	const Clock::time_point until = Clock::now() + kStartBudget;
	needTools();
	makeAfresh(directory);
	leaveAWatchdog(self, directory);
	startWine({"wine", program}, until);
}

void stopSuiteWine(const fs::path &directory)
{
	if (fs::exists(environment("WINEPREFIX"))) {
		useWine();
		stopWine();
	}
	fs::remove_all(directory);
}

// Runs the fixture that `words` name (the program's own name first).
void runFixture(const std::vector<std::string> &words)
{
	const std::string &self = words.at(0);
	const std::string what = words.size() > 1 ? words[1] : "";
	if (what == "start-wine" && words.size() == 4)
		startSuiteWine(self, words[2], words[3]);
	else if (what == "stop-wine" && words.size() == 3)
		stopSuiteWine(words[2]);
	else if (what == "start-display" && words.size() == 2)
		startDisplay(self);
	else if (what == "stop-display" && words.size() == 2)
		stopDisplay();
	else if (what == "start-console" && words.size() == 2)
		startConsole();
	else if (what == "stop-console" && words.size() == 2)
		stopConsole();
	else if (what == "watch" && words.size() == 4)
		watch(static_cast<pid_t>(std::stol(words[2])), words[3]);
	else
		throw std::invalid_argument(
		    "usage: the head of tests/fixture.cpp lists the fixtures");
}

} // namespace

int main(int argc, char **argv)
{
	const std::vector<std::string> words(argv, std::next(argv, argc));
	try {
		runFixture(words);
		return 0;
	} catch (const std::exception &e) {
		std::cerr << "fixture";
		for (auto word = std::next(words.begin()); word != words.end();
		     ++word)
			std::cerr << ' ' << *word;
		std::cerr << ": " << e.what() << '\n';
		return 1;
	}
}
