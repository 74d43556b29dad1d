// poll: a one-question console poll. It shows a menu of six parties, counts
// the answers until one that is not a positive number, then prints each
// party's share of the counted answers, largest first.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

int main()
{
	// Only the C++ streams are used, so they need not go through C stdio.
	// With libstdc++ they then read input in blocks and write each
	// flushed line straight out on buffers of their own; libc++ always
	// reads and writes through C stdio.
	std::ios::sync_with_stdio(false);

	// A poll that could not read its answers or write its report must
	// not pass for a finished one: as cat does, say why and exit 1. The
	// line is written at once, so that it cannot be split by others.
	// A cause that is not known is not named.
	auto fail = [](const char *what, int error) {
		std::string line = std::string("poll: ") + what + " error";
		if (error != 0)
			line += std::string(": ") + std::strerror(error);
		std::cerr << line + '\n';
		return 1;
	};

	// On its own buffer (libstdc++) a stream goes bad when a write
	// fails. On C stdio (libc++) a line end flushes inside stdio, where
	// a failed write only sets stdout's error flag, so both are asked.
	auto written = [] { return std::cout && std::ferror(stdout) == 0; };

	constexpr std::int32_t N = 6;
	std::string nimetus[N] = {
	    "Reform", "IRL", "Sotsid", "Kesk", "Vaba", "EKRE",
	};
	// 64-bit counts cannot overflow in any run that can happen, and a
	// count times 100 fits in them too.
	std::int64_t eelistusi[N];
	for (std::int32_t j = 0; j < N; j++)
		eelistusi[j] = 0;
	std::int64_t kokku = 0;

	// The menu and the prompt come before every read and are flushed, so
	// that whoever answers, a person or a script on a pipe, sees the
	// question before the program waits. The read would flush them too,
	// but only this flush lets a write error be seen before the wait,
	// with its own cause: nobody can answer a question that could not be
	// written, so a write error ends the run at once.
	std::int32_t vastus;
	std::optional<int> viga; // a failed read's errno, 0 if not known
	do {
		for (std::int32_t j = 0; j < N; j++)
			std::cout << j + 1 << ". " << nimetus[j] << std::endl;
		std::cout << "Keda eelistad (1..6)? " << std::flush;
		if (!written())
			return fail("write", errno);

		// A read that finds no number, end of input included, leaves
		// the 0 and so ends the poll.
		vastus = 0;
		std::cin >> vastus;

		// A read error ends the answers too, and those counted before
		// it are still reported, but the run fails; the answer the
		// error cut off is not counted. On its own buffer (libstdc++)
		// the stream goes bad; on C stdio (libc++) it sees only an end
		// of input, and stdin's error flag tells the two apart. The
		// input is not read again: that could wait, or take input that
		// is not the poll's. errno is the failed read's, unless digits
		// read before it were converted after it (libc++) into a
		// number too large: ERANGE is never a read's cause, so then
		// no cause is named.
		if (std::cin.bad() || std::ferror(stdin) != 0) {
			viga = errno == ERANGE ? 0 : errno;
			break;
		}

		// A number too large for an int reads as the largest int and
		// fails the stream: clear that, so that the answers after it
		// are still read, but keep the end of input, which a terminal
		// gives only once, so that it ends the poll.
		std::cin.clear(std::cin.rdstate() & std::ios::eofbit);

		// An answer outside the menu is not counted; the question is
		// asked again.
		if (vastus > 0 && vastus <= N) {
			kokku++;
			eelistusi[vastus - 1]++;
		}
	} while (vastus > 0);

	// Input after the answer that ended the poll is not the poll's: as
	// POSIX asks of a utility, the next reader of a file it shares gets
	// the rest, so the offset goes back to just past the bytes used.
	// libc++ reads through C stdio, which does that at exit; there, as on
	// a pipe or a terminal, the stream has no place to tell.
	if (!viga) {
		const std::streampos used = std::cin.tellg();
		if (used != -1)
			std::cin.seekg(used);
	}

	// Rank by count, largest first. The sort only exchanges neighbours
	// whose counts are strictly out of order, so ties keep menu order.
	bool vahetatud;
	do {
		vahetatud = false;
		for (std::int32_t i = 1; i < N; i++) {
			if (eelistusi[i - 1] < eelistusi[i]) {
				const std::int64_t temp = eelistusi[i - 1];
				const std::string t = nimetus[i - 1];
				eelistusi[i - 1] = eelistusi[i];
				nimetus[i - 1] = nimetus[i];
				eelistusi[i] = temp;
				nimetus[i] = t;
				vahetatud = true;
			}
		}
	} while (vahetatud);

	// The share is truncated, not rounded; with no answers counted every
	// share is 0.
	for (std::int32_t j = 0; j < N; j++) {
		std::int64_t protsent = 0;
		if (kokku > 0)
			protsent = eelistusi[j] * 100 / kokku;
		std::cout << protsent << "%\t" << nimetus[j] << std::endl;
	}

	// After a read error the report is still written; the error is told
	// then, unless the report itself could not be written.
	if (!written())
		return fail("write", errno);
	if (viga)
		return fail("read", *viga);
	return 0;
}
