// read_console: writes out what a console window shows, for the tests that
// run poll.exe in a console window of its own. It attaches to the console of
// a running process, named by its program's file name (poll.exe) or by its
// process id, and writes the lines of the console's visible window, each
// with its trailing blanks trimmed and ended by a line feed, as UTF-8 to its
// standard output; the blank rows below the last line written are left out.
// The console's own buffer is read, so what is written is exactly what the
// window shows, with tabs as the spaces the console expanded them to.
//
//   read_console NAME|PID
//
// Exit status 0 when the screen was written; otherwise 1, or 2 for a wrong
// command line, with a line on standard error that says why.
//
// A Windows program: built with MinGW-w64 (-municode for wmain), it needs
// only Windows' own DLLs.

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring &text)
{
	if (text.empty())
		return {};
	const int size = static_cast<int>(text.size());
	const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), size,
	                                       nullptr, 0, nullptr, nullptr);
	if (needed <= 0)
		return {};
	std::string bytes(static_cast<std::size_t>(needed), '\0');
	WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), needed,
	                    nullptr, nullptr);
	return bytes;
}

bool writeAll(HANDLE handle, const std::string &bytes)
{
	std::size_t done = 0;
	while (done < bytes.size()) {
		DWORD written = 0;
		const auto chunk = static_cast<DWORD>(bytes.size() - done);
		if (WriteFile(handle, &bytes.at(done), chunk, &written,
		              nullptr) == 0 ||
		    written == 0)
			return false;
		done += written;
	}
	return true;
}

// Says on `errors` why the screen could not be read; the exit status.
int fail(HANDLE errors, const std::wstring &reason)
{
	writeAll(errors, utf8(L"read_console: " + reason + L"\n"));
	return 1;
}

// Why a call failed, as Windows numbers it.
std::wstring because(const wchar_t *call)
{
	return std::wstring(call) + L" failed with error " +
	       std::to_wstring(GetLastError());
}

bool isNumber(const std::wstring &word)
{
	return !word.empty() && word.size() <= 10 &&
	       std::all_of(word.begin(), word.end(),
	                   [](wchar_t c) { return std::iswdigit(c) != 0; });
}

// The ids of the running processes whose program is `name`; Windows' file
// names are compared without regard to case.
bool processesNamed(const std::wstring &name, std::vector<DWORD> &ids)
{
	HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
	if (snapshot == INVALID_HANDLE_VALUE)
		return false;
	PROCESSENTRY32W entry{};
	entry.dwSize = sizeof entry;
	for (BOOL more = Process32FirstW(snapshot, &entry); more != 0;
	     more = Process32NextW(snapshot, &entry))
		if (_wcsicmp(static_cast<const wchar_t *>(entry.szExeFile),
		             name.c_str()) == 0)
			ids.push_back(entry.th32ProcessID);
	CloseHandle(snapshot);
	return true;
}

// The rows of the console's visible window, each without its trailing
// blanks. They are read whole, in one call, so that they are all of one
// moment even while the program writes.
bool readWindow(HANDLE console, const CONSOLE_SCREEN_BUFFER_INFO &info,
                std::vector<std::wstring> &lines)
{
	const SMALL_RECT &window = info.srWindow;
	const auto width = static_cast<std::size_t>(info.dwSize.X);
	const int height = window.Bottom - window.Top + 1;
	const auto rows = static_cast<std::size_t>(height);
	std::wstring text(width * rows, L' ');
	DWORD read = 0;
	if (ReadConsoleOutputCharacterW(console, text.data(),
	                                static_cast<DWORD>(text.size()),
	                                COORD{0, window.Top}, &read) == 0)
		return false;
	text.resize(read);
	const auto left = static_cast<std::size_t>(window.Left);
	const int visible = window.Right - window.Left + 1;
	const auto columns = static_cast<std::size_t>(visible);
	for (std::size_t start = 0; start < text.size(); start += width) {
		std::wstring line = text.substr(start, width)
		                        .substr(std::min(left, width), columns);
		line.erase(line.find_last_not_of(L' ') + 1);
		lines.push_back(line);
	}
	return true;
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
	// The standard handles as the program was given them: attaching to
	// another console may replace those the process reports afterwards.
	HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
	HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
	if (argc != 2) {
		fail(errors, L"usage: read_console NAME|PID");
		return 2;
	}
	// wmain's arguments come as a C array.
	// NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
	const std::wstring target = argv[1];

	DWORD pid = 0;
	if (isNumber(target)) {
		pid = static_cast<DWORD>(
		    std::wcstoul(target.c_str(), nullptr, 10));
	} else {
		std::vector<DWORD> ids;
		if (!processesNamed(target, ids))
			return fail(errors,
			            because(L"CreateToolhelp32Snapshot"));
		if (ids.empty())
			return fail(errors, L"no process is named " + target);
		// Two would leave it open whose console is meant.
		if (ids.size() > 1) {
			std::wstring which;
			for (const DWORD id : ids)
				which += L" " + std::to_wstring(id);
			return fail(errors, std::to_wstring(ids.size()) +
			                        L" processes are named " +
			                        target + L", ids" + which);
		}
		pid = ids.front();
	}

	// A process has one console at most: whatever this one was given
	// goes first.
	FreeConsole();
	if (AttachConsole(pid) == 0) {
		const std::wstring why = because(L"AttachConsole");
		return fail(errors,
		            L"cannot attach to the console of process " +
		                std::to_wstring(pid) + L": " + why);
	}
	HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
	                             FILE_SHARE_READ | FILE_SHARE_WRITE,
	                             nullptr, OPEN_EXISTING, 0, nullptr);
	if (console == INVALID_HANDLE_VALUE)
		return fail(errors, because(L"CreateFileW CONOUT$"));
	CONSOLE_SCREEN_BUFFER_INFO info{};
	if (GetConsoleScreenBufferInfo(console, &info) == 0)
		return fail(errors, because(L"GetConsoleScreenBufferInfo"));

	std::vector<std::wstring> lines;
	if (!readWindow(console, info, lines))
		return fail(errors, because(L"ReadConsoleOutputCharacterW"));
	CloseHandle(console);
	FreeConsole();
	while (!lines.empty() && lines.back().empty())
		lines.pop_back();

	std::string screen;
	for (const std::wstring &line : lines)
		screen += utf8(line) + '\n';
	if (!writeAll(output, screen))
		return fail(errors, because(L"WriteFile"));
	return 0;
}
