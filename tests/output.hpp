// What the poll writes, built from what it means, with "\n" for a line end:
// the tests compare the program's bytes with these.

#ifndef POLL_TESTS_OUTPUT_HPP
#define POLL_TESTS_OUTPUT_HPP

#include <sstream>
#include <string>

inline const std::string kMenu = "1. Reform\n"
                                 "2. IRL\n"
                                 "3. Sotsid\n"
                                 "4. Kesk\n"
                                 "5. Vaba\n"
                                 "6. EKRE\n";
inline const std::string kPrompt = "Keda eelistad (1..6)? ";

// The menu and the prompt, once for every answer the program reads.
inline std::string questions(int times)
{
	std::string text;
	for (int i = 0; i < times; i++)
		text += kMenu + kPrompt;
	return text;
}

// The report lines for shares written in ranked order as "66 IRL, 33 Vaba".
inline std::string reportLines(const std::string &shares)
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
	return text;
}

// No answer counted: every share is 0, in menu order.
inline const char *const kNoAnswers =
    "0 Reform, 0 IRL, 0 Sotsid, 0 Kesk, 0 Vaba, 0 EKRE";

#endif
