// poll: a one-question console poll. It shows a menu of six parties, counts
// the answers until one that is not a positive number, then prints each
// party's share of the counted answers, largest first.

#include <cstdint>
#include <iostream>
#include <string>

int main()
{
	// Only the C++ streams are used, so they need not go through C stdio:
	// on their own buffers they read input in blocks and write each
	// flushed line straight out.
	std::ios::sync_with_stdio(false);

	constexpr std::int32_t N = 6;
	std::string nimetus[N] = {
	    "Reform", "IRL", "Sotsid", "Kesk", "Vaba", "EKRE",
	};
	std::int32_t eelistusi[N];
	for (std::int32_t j = 0; j < N; j++)
		eelistusi[j] = 0;
	std::int32_t kokku = 0;

	// The menu and the prompt come before every read and are flushed, so
	// that whoever answers, a person or a script on a pipe, sees the
	// question before the program waits.
	std::int32_t vastus;
	do {
		for (std::int32_t j = 0; j < N; j++)
			std::cout << j + 1 << ". " << nimetus[j] << std::endl;
		std::cout << "Keda eelistad (1..6)? " << std::flush;

		// A read that finds no number, end of input included, leaves
		// the 0 and so ends the poll. A number too large for an int
		// reads as the largest int and fails the stream: clear it, so
		// that the answers after it are still read.
		vastus = 0;
		std::cin >> vastus;
		std::cin.clear();

		// An answer outside the menu is not counted; the question is
		// asked again.
		if (vastus > 0 && vastus <= N) {
			kokku++;
			eelistusi[vastus - 1]++;
		}
	} while (vastus > 0);

	// Rank by count, largest first. The sort only exchanges neighbours
	// whose counts are strictly out of order, so ties keep menu order.
	bool vahetatud;
	do {
		vahetatud = false;
		for (std::int32_t i = 1; i < N; i++) {
			if (eelistusi[i - 1] < eelistusi[i]) {
				std::int32_t temp = eelistusi[i - 1];
				std::string t = nimetus[i - 1];
				eelistusi[i - 1] = eelistusi[i];
				nimetus[i - 1] = nimetus[i];
				eelistusi[i] = temp;
				nimetus[i] = t;
				vahetatud = true;
			}
		}
	} while (vahetatud);

	// The share is truncated, not rounded. It is computed in 64 bits so
	// that a large count times 100 cannot overflow, and with no answers
	// counted every share is 0.
	for (std::int32_t j = 0; j < N; j++) {
		std::int64_t protsent = 0;
		if (kokku > 0)
			protsent = std::int64_t{eelistusi[j]} * 100 / kokku;
		std::cout << protsent << "%\t" << nimetus[j] << std::endl;
	}
	return 0;
}
