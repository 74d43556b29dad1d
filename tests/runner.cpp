#include "runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// Long enough for a slow, sanitized build; short enough to fail a hang fast.
constexpr auto kPatience = std::chrono::seconds(10);

// Far more than any test here needs; a program caught in a loop is cut off
// here instead of filling memory and the failure message.
constexpr std::size_t kMaxOutput = std::size_t{64} * 1024;

// What Wine's loader says on standard error when it fails to start a
// program at all; the runner then starts it once more.
const std::string kWineFailedToStart =
    "wine: failed to map the shared user data";

// A set-up step of the harness failed: the test fails, naming it.
[[noreturn]] void setUpFailed(const std::string &step)
{
	throw std::system_error(errno, std::generic_category(), step);
}

// The harness's own descriptors must not leak into the program, where an
// open end of its input pipe would keep the input from ever ending.
int closeOnExec(int fd)
{
	if (fd < 0 || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0)
		setUpFailed("FD_CLOEXEC");
	return fd;
}

std::array<int, 2> makePipe()
{
	std::array<int, 2> ends{};
	if (pipe(ends.data()) != 0)
		setUpFailed("pipe");
	for (const int fd : ends)
		closeOnExec(fd);
	return ends;
}

// Were the harness started with a standard descriptor closed, a pipe made
// here could take its number and be overwritten in the child when the
// program's standard descriptors are put in place.
void keepStandardDescriptorsTaken()
{
	for (;;) {
		const int fd = open("/dev/null", O_RDWR);
		if (fd < 0)
			setUpFailed("open /dev/null");
		if (fd > STDERR_FILENO) {
			close(fd);
			return;
		}
	}
}

// The program's side of a new terminal; `master` is the harness's side.
int openTerminal(int &master)
{
	const int fd = posix_openpt(O_RDWR | O_NOCTTY);
	if (fd < 0)
		setUpFailed("posix_openpt");
	master = closeOnExec(fd);
	if (grantpt(master) != 0 || unlockpt(master) != 0)
		setUpFailed("grantpt and unlockpt");
	const char *const name = ptsname(master);
	if (name == nullptr)
		setUpFailed("ptsname");
	const int terminal = open(name, O_RDWR | O_NOCTTY);
	if (terminal < 0)
		setUpFailed(std::string("open ") + name);
	return closeOnExec(terminal);
}

void setNonBlocking(int fd)
{
	const int flags = fcntl(fd, F_GETFL);
	if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
		setUpFailed("O_NONBLOCK");
}

// The signals whose actions a parent may have changed and the program meets
// in the tests: a service manager or a runtime may ignore or block them.
constexpr std::array kSignals = {SIGHUP,  SIGINT,  SIGPIPE, SIGQUIT,
                                 SIGTERM, SIGTTIN, SIGTTOU, SIGXFSZ};

// Starts the program as a shell would: no signal blocked, each at its
// default action, and for Channel::Terminal the terminal its controlling
// one, as at a login, so that its end-of-file character and hang-up reach
// it. Runs in the child; any step that fails ends it.
void startChild(Channel channel, int in, int out, int err,
                const std::function<void()> &prepare, std::vector<char *> &argv)
{
	if (dup2(err, STDERR_FILENO) < 0)
		_exit(127); // nowhere to say so; the test sees status 127
	sigset_t none;
	if (sigemptyset(&none) != 0 ||
	    sigprocmask(SIG_SETMASK, &none, nullptr) != 0)
		childFailed("sigprocmask");
	for (const int number : kSignals)
		if (std::signal(number, SIG_DFL) == SIG_ERR)
			childFailed("signal");
	if (channel == Channel::Terminal) {
		if (setsid() < 0)
			childFailed("setsid");
#ifdef TIOCSCTTY
		if (ioctl(in, TIOCSCTTY, 0) != 0)
			childFailed("TIOCSCTTY");
#endif
	}
	if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0)
		childFailed("dup2");
	if (prepare)
		prepare();
	execvp(argv[0], argv.data());
	childFailed(std::string("execvp ") + argv[0]);
}

// The command that starts the program: this build's own poll, unless
// POLL_TEST_PROGRAM names another (a packaged one, say), started through
// POLL_TEST_EMULATOR where that names a program (wine, for a poll.exe).
std::vector<std::string> programCommand()
{
	const char *const emulator = std::getenv("POLL_TEST_EMULATOR");
	const char *const program = std::getenv("POLL_TEST_PROGRAM");
	std::vector<std::string> command;
	if (emulator != nullptr && *emulator != '\0')
		command.emplace_back(emulator);
	command.emplace_back(
	    program != nullptr && *program != '\0' ? program : POLL_PATH);
	return command;
}

// A pipe reads 0 at its end; a terminal's master side fails with EIO once
// the program has exited and closed it. Past kMaxOutput the program is no
// longer listened to.
void receive(int &fd, std::string &into)
{
	std::array<char, 4096> buffer{};
	const ssize_t n = read(fd, buffer.data(), buffer.size());
	if (n > 0)
		into.append(buffer.data(), static_cast<size_t>(n));
	const bool ended =
	    n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
	if (ended || into.size() > kMaxOutput) {
		close(fd);
		fd = -1;
	}
}

} // namespace

void childFailed(const std::string &step)
{
	const std::string line =
	    kChildFailed + step + ": " + std::strerror(errno) + "\n";
	[[maybe_unused]] const ssize_t told =
	    write(STDERR_FILENO, line.data(), line.size());
	_exit(127);
}

bool windowsProgram()
{
	const char *const lineEnd = std::getenv("POLL_TEST_LINE_END");
	return lineEnd != nullptr && std::string(lineEnd) == "CRLF";
}

std::string crlf(const std::string &text)
{
	std::string lines;
	for (const char c : text) {
		if (c == '\n')
			lines += '\r';
		lines += c;
	}
	return lines;
}

std::string inLines(const std::string &text)
{
	return windowsProgram() ? crlf(text) : text;
}

std::string channelName(Channel channel)
{
	switch (channel) {
	case Channel::Pipe:
		return "Pipe";
	case Channel::Terminal:
		return "Terminal";
	case Channel::PipeToTerminal:
		return "PipeToTerminal";
	}
	return "";
}

void PrintTo(Channel channel, std::ostream *os)
{
	*os << channelName(channel);
}

Poll::Poll(Channel channel, std::vector<std::string> args,
           std::function<void()> prepare)
    : channel_(channel), args_(std::move(args)), prepare_(std::move(prepare)),
      deadline_(Clock::now() + kPatience)
{
	// A write to a program that has exited must fail, not kill the tests.
	if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR)
		setUpFailed("SIGPIPE");
	keepStandardDescriptorsTaken();
	start();
}

void Poll::start()
{
	int child_in = -1;
	int child_out = -1;
	std::array<int, 2> err = makePipe();
	if (channel_ == Channel::Terminal) {
		child_in = openTerminal(in_);
		child_out = child_in;
		out_ = closeOnExec(dup(in_));
	} else {
		std::array<int, 2> in = makePipe();
		child_in = in[0];
		in_ = in[1];
		if (channel_ == Channel::Pipe) {
			std::array<int, 2> out = makePipe();
			child_out = out[1];
			out_ = out[0];
		} else {
			child_out = openTerminal(out_);
		}
	}
	err_ = err[0];

	std::vector<std::string> command = programCommand();
	command.insert(command.end(), args_.begin(), args_.end());
	std::vector<char *> argv;
	argv.reserve(command.size() + 1);
	for (std::string &word : command)
		argv.push_back(word.data());
	argv.push_back(nullptr);

	pid_ = fork();
	if (pid_ == 0)
		startChild(channel_, child_in, child_out, err[1], prepare_,
		           argv);
	const int fork_error = errno;
	close(child_in);
	if (child_out != child_in)
		close(child_out);
	close(err[1]);
	if (pid_ < 0) {
		for (const int fd : {in_, out_, err_})
			close(fd);
		throw std::system_error(fork_error, std::generic_category(),
		                        "fork");
	}
	for (const int fd : {in_, out_, err_})
		setNonBlocking(fd);
}

// Wine's loader, about once in 4,000 runs, fails to start the program at
// all: it says so, and the program writes nothing. That run is made again,
// once, with the same input; any other failure stands.
void Poll::restartIfTheEmulatorFailed()
{
	const bool failed = out_ < 0 && err_ < 0 && output_.empty() &&
	                    errors_.rfind(kWineFailedToStart, 0) == 0;
	if (!failed || restarted_)
		return;
	restarted_ = true;
	waitpid(pid_, nullptr, 0);
	if (in_ >= 0)
		close(in_);
	pending_ = sent_ + pending_;
	sent_.clear();
	errors_.clear();
	start();
	if (inputEnded_ && pending_.empty())
		closeInput();
}

Poll::~Poll()
{
	if (pid_ > 0) {
		kill(pid_, SIGKILL);
		waitpid(pid_, nullptr, 0);
	}
	for (const int fd : {in_, out_, err_})
		if (fd >= 0)
			close(fd);
}

void Poll::type(const std::string &text)
{
	pending_ += text;
	pump([this] { return pending_.empty(); });
}

void Poll::endInput()
{
	if (channel_ == Channel::Terminal) {
		type("\x04");
		return;
	}
	inputEnded_ = true;
	closeInput();
}

void Poll::closeInput()
{
	close(in_);
	in_ = -1;
}

void Poll::stopReading()
{
	close(out_);
	out_ = -1;
}

void Poll::hangUp()
{
	close(out_);
	out_ = -1;
	if (channel_ == Channel::Terminal) {
		close(in_); // the same terminal
		in_ = -1;
	}
}

testing::AssertionResult Poll::waitFor(const std::string &expected)
{
	pump([&] {
		const bool diverged =
		    expected.compare(0, output_.size(), output_) != 0;
		return diverged || output_.size() >= expected.size();
	});
	if (output_ == expected)
		return testing::AssertionSuccess();
	return testing::AssertionFailure()
	       << "waited for\n"
	       << testing::PrintToString(expected) << "\nbut got\n"
	       << testing::PrintToString(output_) << "\nand on standard error\n"
	       << testing::PrintToString(errors_);
}

Poll::Outcome Poll::finish()
{
	pump([this] { return out_ < 0 && err_ < 0; });
	Outcome outcome{output_, errors_, false, 0};
	int wstatus = 0;
	while (Clock::now() < deadline_) {
		if (waitpid(pid_, &wstatus, WNOHANG) == pid_) {
			pid_ = -1;
			outcome.exited = WIFEXITED(wstatus);
			outcome.status = outcome.exited ? WEXITSTATUS(wstatus)
			                                : WTERMSIG(wstatus);
			break;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	if (outcome.exited && outcome.status == 127 &&
	    errors_.rfind(kChildFailed, 0) == 0)
		ADD_FAILURE() << errors_;
	return outcome;
}

// Moves bytes until done() holds, both ways at once so that neither side
// can block the other, or until the deadline passes.
void Poll::pump(const std::function<bool()> &done)
{
	for (;;) {
		restartIfTheEmulatorFailed();
		if (done())
			return;
		auto left =
		    std::chrono::duration_cast<std::chrono::milliseconds>(
		        deadline_ - Clock::now());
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
		if (::poll(fds.data(), static_cast<nfds_t>(fds.size()),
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

void Poll::send()
{
	const ssize_t n = write(in_, pending_.data(), pending_.size());
	if (n > 0) {
		sent_.append(pending_, 0, static_cast<size_t>(n));
		pending_.erase(0, static_cast<size_t>(n));
		// Input that ended before a restart ends again once resent.
		if (pending_.empty() && inputEnded_)
			closeInput();
	} else if (n < 0 && errno != EAGAIN && errno != EINTR) {
		pending_.clear(); // the program is gone
	}
}

SharedFile::SharedFile(const std::string &text)
{
	std::string path = testing::TempDir() + "poll-file-XXXXXX";
	fd_ = mkstemp(path.data());
	if (fd_ < 0)
		setUpFailed("mkstemp " + path);
	unlink(path.c_str());
	closeOnExec(fd_);
	for (std::size_t done = 0; done < text.size();) {
		const ssize_t n =
		    write(fd_, &text.at(done), text.size() - done);
		if (n < 0)
			setUpFailed("write " + path);
		done += static_cast<std::size_t>(n);
	}
	if (lseek(fd_, 0, SEEK_SET) != 0)
		setUpFailed("lseek " + path);
}

SharedFile::~SharedFile()
{
	close(fd_);
}

std::function<void()> SharedFile::at(int fd) const
{
	return [from = fd_, fd] {
		if (dup2(from, fd) < 0)
			childFailed("dup2");
	};
}

std::string SharedFile::rest() const
{
	std::string text;
	std::array<char, 4096> buffer{};
	ssize_t n = 0;
	while ((n = read(fd_, buffer.data(), buffer.size())) > 0)
		text.append(buffer.data(), static_cast<std::size_t>(n));
	return text;
}

std::string SharedFile::contents() const
{
	std::string text;
	std::array<char, 4096> buffer{};
	ssize_t n = 0;
	while ((n = pread(fd_, buffer.data(), buffer.size(),
	                  static_cast<off_t>(text.size()))) > 0)
		text.append(buffer.data(), static_cast<std::size_t>(n));
	return text;
}
