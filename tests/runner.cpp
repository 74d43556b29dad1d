#include "runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

// Far more than any test here needs; a program caught in a loop is cut off
// here instead of filling memory and the failure message.
constexpr std::size_t kMaxOutput = std::size_t{64} * 1024;

// Between two looks at a child that has not exited yet.
void nap() noexcept
{
	const timespec pause{0, 1000000}; // a millisecond
	nanosleep(&pause, nullptr);
}

// Once for the whole test run: a write to a program that has exited must
// fail, not kill the tests; and where the parent ignored SIGCHLD, the
// system would reap the programs and lose their exit statuses.
void takeOver()
{
	static const bool done = [] {
		if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR ||
		    std::signal(SIGCHLD, SIG_DFL) == SIG_ERR)
			setUpFailed("SIGPIPE and SIGCHLD");
		return true;
	}();
	static_cast<void>(done);
}

Descriptor duplicate(const Descriptor &fd)
{
	Descriptor copy(dup(fd.get()));
	if (!copy)
		setUpFailed("dup");
	closeOnExec(copy);
	return copy;
}

// Were the harness started with a standard descriptor closed, a pipe made
// here could take its number and be overwritten in the child when the
// program's standard descriptors are put in place. Those opened in a gap
// stay open, to keep it filled.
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

void setNonBlocking(const Descriptor &fd)
{
	const int flags = fcntl(fd.get(), F_GETFL);
	if (flags < 0 || fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0)
		setUpFailed("O_NONBLOCK");
}

// Ends the child with status 127 and the line kChildFailed followed by
// `parts`, written at once. It allocates nothing, so that it cannot throw.
[[noreturn]] void
endChild(std::initializer_list<std::string_view> parts) noexcept
{
	std::array<char, 1024> line{};
	std::size_t size = 0;
	auto add = [&](std::string_view text) {
		for (const char c : text)
			if (size < line.size() - 1) // room for the "\n"
				line[size++] = c;
	};
	add(kChildFailed);
	for (const std::string_view part : parts)
		add(part);
	line[size++] = '\n';
	[[maybe_unused]] const ssize_t told =
	    write(STDERR_FILENO, line.data(), size);
	_exit(127);
}

// Starts the program as spawn says, in the child, which must never return
// into the tests: any step that fails, or throws, ends it. A controlling
// terminal lets its end-of-file character and hang-up reach the program.
[[noreturn]] void startChild(bool terminal, int in, int out, int err,
                             const std::function<void()> &prepare,
                             const std::vector<char *> &argv) noexcept
{
	if (dup2(err, STDERR_FILENO) < 0)
		_exit(127); // nowhere to say so; the test sees status 127
	const char *stage = "setting up";
	try {
		sigset_t none;
		if (sigemptyset(&none) != 0 ||
		    sigprocmask(SIG_SETMASK, &none, nullptr) != 0)
			childFailed("sigprocmask");
		for (const int number : kSignals)
			if (std::signal(number, SIG_DFL) == SIG_ERR)
				childFailed("signal");
		if (terminal) {
			if (setsid() < 0)
				childFailed("setsid");
#ifdef TIOCSCTTY
			if (ioctl(in, TIOCSCTTY, 0) != 0)
				childFailed("TIOCSCTTY");
#endif
		}
		if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0)
			childFailed("dup2");
		stage = "prepare";
		if (prepare)
			prepare();
		execvp(argv[0], argv.data());
		const int cause = errno;
		endChild({"execvp ", argv[0], ": ", std::strerror(cause)});
	} catch (const std::exception &e) {
		endChild({stage, " threw: ", e.what()});
	} catch (...) {
		endChild({stage, " threw"});
	}
}

// The command that starts the program under test: programPath(), through
// emulator() where that names one.
std::vector<std::string> programCommand()
{
	std::vector<std::string> command;
	if (const std::string through = emulator(); !through.empty())
		command.push_back(through);
	command.push_back(programPath());
	return command;
}

// A pipe reads 0 at its end; a terminal's master side fails with EIO once
// the program has exited and closed it. Past kMaxOutput the program is no
// longer listened to.
void receive(Descriptor &fd, std::string &into)
{
	std::array<char, 4096> buffer{};
	const ssize_t n = read(fd.get(), buffer.data(), buffer.size());
	if (n > 0)
		into.append(buffer.data(), static_cast<size_t>(n));
	const bool ended =
	    n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
	if (ended || into.size() > kMaxOutput)
		fd.reset();
}

} // namespace

std::string environment(const char *name)
{
	const char *const value = std::getenv(name);
	return value == nullptr ? std::string() : std::string(value);
}

bool retryOnce(const std::string &output, const std::string &errors,
               bool writesAlways, bool &retried)
{
	const bool silent =
	    writesAlways && errors.empty() && !emulator().empty();
	if (retried || !output.empty() ||
	    (errors.find(kWineFailedToStart) == std::string::npos && !silent))
		return false;
	retried = true;
	std::cerr << "runner: Wine did not start the program ("
	          << (silent ? "it ended having written nothing"
	                     : "\"" + kWineFailedToStart + "\"")
	          << "), so it is started once more\n";
	return true;
}

void setUpFailed(const std::string &step)
{
	throw std::system_error(errno, std::generic_category(), step);
}

void closeOnExec(const Descriptor &fd)
{
	if (!fd || fcntl(fd.get(), F_SETFD, FD_CLOEXEC) != 0)
		setUpFailed("FD_CLOEXEC");
}

Pipe makePipe()
{
	std::array<int, 2> ends{};
	if (pipe(ends.data()) != 0)
		setUpFailed("pipe");
	Pipe made{Descriptor(ends[0]), Descriptor(ends[1])};
	closeOnExec(made.read);
	closeOnExec(made.write);
	return made;
}

Terminal openTerminal()
{
	Terminal terminal;
	terminal.master = Descriptor(posix_openpt(O_RDWR | O_NOCTTY));
	if (!terminal.master)
		setUpFailed("posix_openpt");
	closeOnExec(terminal.master);
	if (grantpt(terminal.master.get()) != 0 ||
	    unlockpt(terminal.master.get()) != 0)
		setUpFailed("grantpt and unlockpt");
	const char *const name = ptsname(terminal.master.get());
	if (name == nullptr)
		setUpFailed("ptsname");
	terminal.side = Descriptor(open(name, O_RDWR | O_NOCTTY));
	if (!terminal.side)
		setUpFailed(std::string("open ") + name);
	closeOnExec(terminal.side);
	return terminal;
}

std::string contents(const Descriptor &fd)
{
	std::string text;
	std::array<char, 4096> buffer{};
	ssize_t n = 0;
	while ((n = pread(fd.get(), buffer.data(), buffer.size(),
	                  static_cast<off_t>(text.size()))) > 0)
		text.append(buffer.data(), static_cast<std::size_t>(n));
	return text;
}

Child spawn(const std::vector<std::string> &command, int in, int out, int err,
            const std::function<void()> &prepare, bool terminal)
{
	takeOver();
	keepStandardDescriptorsTaken();
	std::vector<std::string> words = command;
	std::vector<char *> argv;
	argv.reserve(words.size() + 1);
	for (std::string &word : words)
		argv.push_back(word.data());
	argv.push_back(nullptr);
	const pid_t pid = fork();
	if (pid < 0)
		setUpFailed("fork");
	if (pid == 0)
		startChild(terminal, in, out, err, prepare, argv);
	return Child(pid);
}

void childFailed(std::string_view step, std::string_view more) noexcept
{
	const int cause = errno;
	endChild({step, more, ": ", std::strerror(cause)});
}

Descriptor::Descriptor(int fd) noexcept : fd_(fd) {}

Descriptor::Descriptor(Descriptor &&other) noexcept
    : fd_(std::exchange(other.fd_, -1))
{
}

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
	if (this != &other) {
		reset();
		fd_ = std::exchange(other.fd_, -1);
	}
	return *this;
}

Descriptor::~Descriptor()
{
	reset();
}

void Descriptor::reset() noexcept
{
	if (fd_ >= 0)
		close(fd_);
	fd_ = -1;
}

Child::Child(pid_t pid) noexcept : pid_(pid) {}

Child::Child(Child &&other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

Child &Child::operator=(Child &&other) noexcept
{
	if (this != &other) {
		kill();
		pid_ = std::exchange(other.pid_, -1);
	}
	return *this;
}

Child::~Child()
{
	kill();
}

std::optional<int> Child::wait(Clock::time_point until)
{
	while (pid_ > 0) {
		int wstatus = 0;
		const pid_t reaped = waitpid(pid_, &wstatus, WNOHANG);
		if (reaped == pid_) {
			pid_ = -1;
			return wstatus;
		}
		if (reaped < 0 && errno != EINTR) {
			pid_ = -1; // not, or no longer, a child of this process
			setUpFailed("waitpid");
		}
		if (Clock::now() >= until)
			break;
		nap();
	}
	return std::nullopt;
}

void Child::kill() noexcept
{
	if (pid_ <= 0)
		return;
	::kill(pid_, SIGKILL);
	const Clock::time_point until = Clock::now() + kPatience;
	while (Clock::now() < until) {
		const pid_t reaped = waitpid(pid_, nullptr, WNOHANG);
		if (reaped == pid_ || (reaped < 0 && errno != EINTR))
			break;
		nap();
	}
	pid_ = -1;
}

pid_t Child::release() noexcept
{
	return std::exchange(pid_, -1);
}

std::string programPath()
{
	const std::string program = environment("POLL_TEST_PROGRAM");
	return program.empty() ? POLL_PATH : program;
}

std::string emulator()
{
	return environment("POLL_TEST_EMULATOR");
}

bool windowsProgram()
{
	return environment("POLL_TEST_LINE_END") == "CRLF";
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

Poll::Command::Command(std::vector<std::string> words)
    : words_(std::move(words))
{
}

const std::vector<std::string> &Poll::Command::words() const
{
	return words_;
}

namespace {

Poll::Command withArguments(const std::vector<std::string> &args)
{
	std::vector<std::string> command = programCommand();
	command.insert(command.end(), args.begin(), args.end());
	return Poll::Command(std::move(command));
}

} // namespace

Poll::Poll(Channel channel, const std::vector<std::string> &args,
           std::function<void()> prepare)
    : Poll(channel, withArguments(args), std::move(prepare))
{
}

Poll::Poll(Channel channel, const Command &command,
           std::function<void()> prepare)
    : channel_(channel), command_(command.words()),
      prepare_(std::move(prepare)), deadline_(Clock::now() + kPatience)
{
	start();
}

// Everything made here is owned from the moment it is made: should a step
// throw, what it made so far is closed, and a started child killed.
void Poll::start()
{
	Descriptor programIn;
	Descriptor programOut; // none where it is programIn, a terminal
	Descriptor in;
	Descriptor out;
	Pipe err = makePipe();
	if (channel_ == Channel::Terminal) {
		Terminal terminal = openTerminal();
		out = duplicate(terminal.master);
		in = std::move(terminal.master);
		programIn = std::move(terminal.side);
	} else {
		Pipe input = makePipe();
		programIn = std::move(input.read);
		in = std::move(input.write);
		if (channel_ == Channel::Pipe) {
			Pipe output = makePipe();
			programOut = std::move(output.write);
			out = std::move(output.read);
		} else {
			Terminal terminal = openTerminal();
			programOut = std::move(terminal.side);
			out = std::move(terminal.master);
		}
	}
	const int programOutFd =
	    programOut ? programOut.get() : programIn.get();

	Child child =
	    spawn(command_, programIn.get(), programOutFd, err.write.get(),
	          prepare_, channel_ == Channel::Terminal);
	// Once only the program holds its ends, its input and output end
	// when it closes them.
	programIn.reset();
	programOut.reset();
	err.write.reset();
	setNonBlocking(in);
	setNonBlocking(out);
	setNonBlocking(err.read);
	in_ = std::move(in);
	out_ = std::move(out);
	err_ = std::move(err.read);
	child_ = std::move(child);
	wstatus_.reset();
}

// A run that Wine failed to start is made again with the same
// input (retryOnce), once its output has ended.
bool Poll::restartIfTheEmulatorFailed()
{
	if (out_ || err_ || !retryOnce(output_, errors_, true, restarted_))
		return false;
	// Its output has ended, so it is ending; it is killed should it still
	// run at the deadline.
	if (!child_.wait(deadline_))
		child_.kill();
	in_.reset();
	pending_ = sent_ + pending_;
	sent_.clear();
	errors_.clear();
	deadline_ = Clock::now() + kPatience;
	start();
	if (inputEnded_ && pending_.empty())
		closeInput();
	return true;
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
	in_.reset();
}

void Poll::stopReading()
{
	out_.reset();
}

void Poll::hangUp()
{
	out_.reset();
	if (channel_ == Channel::Terminal)
		in_.reset(); // the same terminal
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

testing::AssertionResult Poll::runsOnAfter(std::chrono::milliseconds wait)
{
	const Clock::time_point begun = Clock::now();
	const Clock::time_point until = std::min(deadline_, begun + wait);
	pump([] { return false; }, until);
	if (child_)
		wstatus_ = child_.wait(until);
	if (wstatus_)
		return testing::AssertionFailure()
		       << "exited within " << wait.count()
		       << " ms, with wait status " << *wstatus_
		       << ", having written\n"
		       << testing::PrintToString(output_)
		       << "\nand on standard error\n"
		       << testing::PrintToString(errors_);
	if (until < begun + wait)
		return testing::AssertionFailure()
		       << "the deadline came within the " << wait.count()
		       << " ms";
	return testing::AssertionSuccess();
}

Poll::Outcome Poll::finish()
{
	pump([this] { return !out_ && !err_; });
	if (child_)
		wstatus_ = child_.wait(deadline_);
	Outcome outcome{output_, errors_, false, 0};
	if (wstatus_) {
		const int wstatus = *wstatus_;
		outcome.exited = WIFEXITED(wstatus);
		outcome.status =
		    outcome.exited ? WEXITSTATUS(wstatus) : WTERMSIG(wstatus);
	}
	if (outcome.exited && outcome.status == 127 &&
	    errors_.rfind(kChildFailed, 0) == 0)
		ADD_FAILURE() << errors_;
	return outcome;
}

// Moves bytes until done() holds, both ways at once so that neither side
// can block the other, or until `until` passes.
void Poll::pump(const std::function<bool()> &done,
                std::optional<Clock::time_point> until)
{
	for (;;) {
		restartIfTheEmulatorFailed();
		if (done())
			return;
		auto left =
		    std::chrono::duration_cast<std::chrono::milliseconds>(
		        until.value_or(deadline_) - Clock::now());
		if (left.count() <= 0)
			return;
		std::vector<pollfd> fds;
		std::vector<Descriptor *> owners; // the descriptor of each
		if (out_) {
			fds.push_back({out_.get(), POLLIN, 0});
			owners.push_back(&out_);
		}
		if (err_) {
			fds.push_back({err_.get(), POLLIN, 0});
			owners.push_back(&err_);
		}
		if (in_ && !pending_.empty()) {
			fds.push_back({in_.get(), POLLOUT, 0});
			owners.push_back(&in_);
		}
		if (fds.empty())
			return;
		if (::poll(fds.data(), static_cast<nfds_t>(fds.size()),
		           static_cast<int>(left.count())) < 0 &&
		    errno != EINTR)
			return;
		for (std::size_t i = 0; i < fds.size(); i++) {
			if (fds[i].revents == 0)
				continue;
			if (owners[i] == &in_)
				send();
			else if (owners[i] == &out_)
				receive(out_, output_);
			else
				receive(err_, errors_);
		}
	}
}

void Poll::send()
{
	const ssize_t n = write(in_.get(), pending_.data(), pending_.size());
	if (n > 0) {
		sent_.append(pending_, 0, static_cast<size_t>(n));
		pending_.erase(0, static_cast<size_t>(n));
		// Input that ended before a restart ends again once resent.
		if (pending_.empty() && inputEnded_)
			closeInput();
	} else if (n < 0 && errno != EAGAIN && errno != EINTR) {
		// The program is gone. What it did not take is kept with what
		// it took, so that a restart (retryOnce) gives it all again.
		sent_ += pending_;
		pending_.clear();
	}
}

SharedFile::SharedFile(const std::string &text)
{
	std::string path = testing::TempDir() + "poll-file-XXXXXX";
	fd_ = Descriptor(mkstemp(path.data()));
	if (!fd_)
		setUpFailed("mkstemp " + path);
	unlink(path.c_str());
	closeOnExec(fd_);
	for (std::size_t done = 0; done < text.size();) {
		const ssize_t n =
		    write(fd_.get(), &text.at(done), text.size() - done);
		if (n < 0)
			setUpFailed("write " + path);
		done += static_cast<std::size_t>(n);
	}
	if (lseek(fd_.get(), 0, SEEK_SET) != 0)
		setUpFailed("lseek " + path);
}

std::function<void()> SharedFile::at(int fd) const
{
	return [from = fd_.get(), fd] {
		if (dup2(from, fd) < 0)
			childFailed("dup2");
	};
}

std::string SharedFile::rest() const
{
	std::string text;
	std::array<char, 4096> buffer{};
	ssize_t n = 0;
	while ((n = read(fd_.get(), buffer.data(), buffer.size())) > 0)
		text.append(buffer.data(), static_cast<std::size_t>(n));
	return text;
}

std::string SharedFile::contents() const
{
	return ::contents(fd_);
}
