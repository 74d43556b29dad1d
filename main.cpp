// poll: a one-question console poll. It shows a menu of six parties and reads
// answers until one is not a positive number, or the input ends. An answer
// from 1 to 6 is counted; a larger one is not, and the question is asked
// again. Then it prints each party's share of the counted answers, largest
// first.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main()
{
#ifdef _WIN32
	// The input is read as bytes, as on Unix. A text stream would stop at
	// a Ctrl-Z byte, and lose count of where the answers end.
	_setmode(_fileno(stdin), _O_BINARY);
#endif
	std::ios::sync_with_stdio(false);

	constexpr std::int32_t N = 6;
	std::string nimetus[N] = {
	    "Reform", "IRL", "Sotsid", "Kesk", "Vaba", "EKRE",
	};
	// 64 bits, so that no count, nor a count times 100, can overflow.
	std::int64_t eelistusi[N];
	for (std::int32_t j = 0; j < N; j++)
		eelistusi[j] = 0;
	std::int64_t kokku = 0;

	// As cat does, a poll that cannot read or write says why and exits 1,
	// so that it does not pass for a finished one. The line goes out in one
	// write, so that other writers cannot split it.
	auto fail = [](const char *what, const std::string &cause) {
		std::string line = std::string("poll: ") + what + " error";
		if (!cause.empty())
			line += ": " + cause;
		std::cerr << line + '\n';
		return 1;
	};
	auto causeOf = [](int error) {
		return error == 0 ? std::string()
		                  : std::string(std::strerror(error));
	};
	// C stdio may hold a write error that the stream has not seen.
	auto written = [] { return std::cout && std::ferror(stdout) == 0; };

	// Windows editors may begin a file with a byte-order mark. This takes
	// the mark that begins the input and says which: 8 for UTF-8, 16 for
	// UTF-16, 0 for none. Bytes that only begin like a mark are taken too,
	// as a number's sign is: a byte put back may not reach the next
	// reader. They start a word, and give -1.
	auto mark = [] {
		const std::pair<std::string, int> marks[] = {
		    {"\xEF\xBB\xBF", 8}, {"\xFF\xFE", 16}, {"\xFE\xFF", 16}};
		for (const auto &[bytes, utf] : marks) {
			std::size_t taken = 0;
			while (taken < bytes.size() &&
			       std::cin.peek() ==
			           static_cast<unsigned char>(bytes[taken])) {
				std::cin.get();
				taken++;
			}
			if (taken == bytes.size())
				return utf;
			if (taken > 0)
				return -1;
		}
		return 0;
	};

	// Every line is flushed as it ends, and the question before every read.
	// A person or a script then sees it before the program waits. A write
	// error is seen before the read, so it is told with its own cause.
	std::int32_t vastus;
	std::optional<std::string> viga; // why the input failed, if it did
	bool algus = true;
	do {
		for (std::int32_t j = 0; j < N; j++)
			std::cout << j + 1 << ". " << nimetus[j] << std::endl;
		std::cout << "Keda eelistad (1..6)? " << std::flush;
		if (!written())
			return fail("write", causeOf(errno));

		// Whatever is not a number, the end of input too, reads as 0
		// and ends the poll. Only the input's start may hold a mark.
		// UTF-16 cannot be read as bytes, so it is refused. Bytes that
		// only begin like a mark skip the read, but the peek past them
		// may have failed: the check below sees that.
		vastus = 0;
		const int utf = algus ? mark() : 0;
		algus = false;
		if (utf == 16) {
			viga = "the input is UTF-16; save it as UTF-8";
			break;
		}
		if (utf >= 0)
			std::cin >> vastus;

		// A read error ends the answers, and the input is not read
		// again: that could wait, or take what is not the poll's. C
		// stdio may hold an error that the stream took for an end.
		// ERANGE is no read's cause but a conversion's, made after the
		// read failed, so then no cause is known.
		if (std::cin.bad() || std::ferror(stdin) != 0) {
			viga = causeOf(errno == ERANGE ? 0 : errno);
			break;
		}

		// A number too large for an int fails the stream, which must go
		// on reading. An end of input must stay, as a terminal gives it
		// only once.
		std::cin.clear(std::cin.rdstate() & std::ios::eofbit);

		if (vastus > 0 && vastus <= N) {
			kokku++;
			eelistusi[vastus - 1]++;
		}
	} while (vastus > 0);

	// As POSIX asks of a utility, the next reader of a shared file gets
	// the input that the poll did not use, from just past its last answer.
	// Where the stream cannot tell its place, C stdio gives back what it
	// read ahead at exit, or the input cannot be given back.
	if (!std::cin.bad()) {
		const std::streampos used = std::cin.tellg();
		if (used != -1)
			std::cin.seekg(used);
	}

	// Neighbours are exchanged only when strictly out of order, so that
	// ties keep menu order.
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

	// Shares are truncated, not rounded. With no answer counted, each is 0.
	for (std::int32_t j = 0; j < N; j++) {
		std::int64_t protsent = 0;
		if (kokku > 0)
			protsent = eelistusi[j] * 100 / kokku;
		std::cout << protsent << "%\t" << nimetus[j] << std::endl;
	}

	// A read error is told after the report, which holds the answers
	// counted before it, unless the report itself could not be written.
	if (!written())
		return fail("write", causeOf(errno));
	if (viga)
		return fail("read", *viga);
	return 0;
}
