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
#include <utility>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main()
{
#ifdef _WIN32
	// Answers are read as bytes, as elsewhere: a text stream would stop
	// at a Ctrl-Z byte and lose count of where the answers end.
	_setmode(_fileno(stdin), _O_BINARY);
#endif
	std::ios::sync_with_stdio(false);

	// A poll that could not read its answers or write its report must
	// not pass for a finished one: as cat does, say why, in one write so
	// that the line is not split, and exit 1.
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

	// Windows editors may begin a file with a byte-order mark. Takes the
	// mark that begins the input and tells which it is: 8 for UTF-8, 16
	// for UTF-16, 0 for none. Input that only begins like one is a word,
	// -1, and is taken as far as it looked like the mark, as the sign of
	// a number is: a byte put back may not reach the next reader.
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

	constexpr std::int32_t N = 6;
	std::string nimetus[N] = {
	    "Reform", "IRL", "Sotsid", "Kesk", "Vaba", "EKRE",
	};
	// 64 bits, so that no count, nor a count times 100, can overflow.
	std::int64_t eelistusi[N];
	for (std::int32_t j = 0; j < N; j++)
		eelistusi[j] = 0;
	std::int64_t kokku = 0;

	// The question is flushed before every read, so that a person or a
	// script sees it before the program waits, and so that a write error
	// is seen then, with its own cause: a question nobody can see is not
	// asked.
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
		// and ends the poll. UTF-8's mark is no answer; UTF-16 cannot
		// be read as bytes, so it is refused. Input that only begins
		// like a mark is a word, but the read that looked past it may
		// have failed, which the check below must still see.
		vastus = 0;
		const int utf = algus ? mark() : 0;
		algus = false;
		if (utf == 16) {
			viga = "the input is UTF-16; save it as UTF-8";
			break;
		}
		if (utf >= 0)
			std::cin >> vastus;

		// A read error ends the answers; those counted are still
		// reported, the one it cut off is not, and the input is not
		// read again, which could wait or take what is not the poll's.
		// C stdio may hold the error that the stream took for an end.
		// ERANGE is no read's cause but a conversion's, made after the
		// failed read: then no cause is known.
		if (std::cin.bad() || std::ferror(stdin) != 0) {
			viga = causeOf(errno == ERANGE ? 0 : errno);
			break;
		}

		// A number too large for an int fails the stream, which must
		// go on reading; an end of input, which a terminal gives only
		// once, must stay.
		std::cin.clear(std::cin.rdstate() & std::ios::eofbit);

		// An answer outside the menu is not counted: the question is
		// asked again.
		if (vastus > 0 && vastus <= N) {
			kokku++;
			eelistusi[vastus - 1]++;
		}
	} while (vastus > 0);

	// As POSIX asks of a utility, the next reader of a shared file gets
	// the input that the poll did not use, from just past its last
	// answer. Where the stream cannot tell its place, C stdio gives back
	// what it read ahead at exit, or the input cannot be given back.
	if (!std::cin.bad()) {
		const std::streampos used = std::cin.tellg();
		if (used != -1)
			std::cin.seekg(used);
	}

	// Neighbours are exchanged only when strictly out of order, so ties
	// keep menu order.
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

	// Shares are truncated, not rounded; with no answer counted, each
	// is 0.
	for (std::int32_t j = 0; j < N; j++) {
		std::int64_t protsent = 0;
		if (kokku > 0)
			protsent = eelistusi[j] * 100 / kokku;
		std::cout << protsent << "%\t" << nimetus[j] << std::endl;
	}

	// A failed read is told after the report, unless the report itself
	// could not be written.
	if (!written())
		return fail("write", causeOf(errno));
	if (viga)
		return fail("read", *viga);
	return 0;
}
