/*
 * Lets a Wine process drive and read the X screen by running Linux command-line tools. Pointer
 * moves, clicks and pixel reads each build one shell command and pass it to RunUnix, which has the
 * shell write output and exit code to a numbered pair of files and polls for the second. The path
 * helpers translate between the two views of those files: the shell writes under Linux names, this
 * process reads under Windows names. A failed tool becomes an exception carrying its output. The
 * file counter is a plain static, so commands have to come from one thread at a time.
 */
#include "XServer.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/win32/TickCount64.h"

namespace {

using TAnyFunction = void (*)();
// Null when the running kernel32 does not export the name, as on real Windows; both callers turn
// that into an exception.
TAnyFunction WineExport(const char* name) {
    return reinterpret_cast<TAnyFunction>(GetProcAddress(GetModuleHandleW(L"kernel32"), name));
}

// Wine's own conversions between its drives and Linux paths (exported by its kernel32).
std::string UnixPath(const std::wstring& windowsPath) {
    using ToUnix = char*(CDECL*)(const wchar_t*);
    // Looked up once per process. A null result is kept too, so every later call throws in the
    // same way.
    static const auto toUnix = reinterpret_cast<ToUnix>(WineExport("wine_get_unix_file_name"));
    if (toUnix == nullptr) throw std::runtime_error("these tests drive an X server and need Wine");
    char* converted = toUnix(windowsPath.c_str());
    if (converted == nullptr) throw std::runtime_error("no Linux path for a Windows path");
    std::string path = converted;
    // The string comes from the process heap and belongs to the caller, so it is freed here once
    // its text has been copied.
    HeapFree(GetProcessHeap(), 0, converted);
    return path;
}

std::wstring WindowsPath(const char* unixPath) {
    using ToDos = wchar_t*(CDECL*)(const char*);
    static const auto toDos = reinterpret_cast<ToDos>(WineExport("wine_get_dos_file_name"));
    if (toDos == nullptr) throw std::runtime_error("these tests drive an X server and need Wine");
    wchar_t* converted = toDos(unixPath);
    if (converted == nullptr) throw std::runtime_error(std::string("no Windows path for ") + unixPath);
    std::wstring path = converted;
    HeapFree(GetProcessHeap(), 0, converted);
    return path;
}

// A file that cannot be opened reads as an empty string.
std::string ReadWhole(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A directory of this process's own for the commands' output and exit codes.
const std::wstring& ResultDirectory() {
    // Made on the first call and kept for the life of the process. The process id in the name
    // keeps test programs that run at the same time apart.
    static const std::wstring directory = [] {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        std::wstring path = std::wstring(temp) + L"callmonitor-x-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(path.c_str(), nullptr);
        return path + L"\\";
    }();
    return directory;
}

}  // namespace

TUnixResult RunUnix(const std::string& shellCommand, DWORD timeoutMs) {
    // Windows' command-line rules would treat quotes and backslashes specially.
    if (shellCommand.find_first_of("\"\\") != std::string::npos)
        throw std::invalid_argument("no quotes or backslashes in a command run from Wine: " + shellCommand);
    // Each command gets its own files, 1.out and 1.rc, then 2.out and 2.rc, so a command that
    // outlives its timeout cannot write into a later one's results.
    static int serial = 0;
    const std::wstring base = ResultDirectory() + std::to_wstring(++serial);
    const std::wstring outputFile = base + L".out", codeFile = base + L".rc";
    const std::string output = UnixPath(outputFile), code = UnixPath(codeFile);
    // The exit code file appears whole, by a rename, only once the command has ended.
    const std::string script = "(" + shellCommand + ") </dev/null >'" + output + "' 2>&1; echo $? >'" + code +
                               ".tmp'; mv '" + code + ".tmp' '" + code + "'";

    static const std::wstring shell = WindowsPath("/bin/sh");
    // The script travels as one double-quoted argument, which is why double quotes and backslashes
    // are refused above. Single quotes pass, and the script puts them around its paths.
    std::wstring commandLine = L"sh -c \"";
    // The unsigned step keeps a byte of 0x80 or more from being sign-extended into a wrong wide
    // character.
    for (const char c : script) commandLine += static_cast<wchar_t>(static_cast<unsigned char>(c));
    commandLine += L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(shell.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        throw std::runtime_error("cannot start /bin/sh: " + std::to_string(GetLastError()));
    if (process.hThread != nullptr) CloseHandle(process.hThread);
    if (process.hProcess != nullptr) CloseHandle(process.hProcess);

    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    // A timeout throws but stops nothing: the command may go on and leave its files behind.
    while (GetFileAttributesW(codeFile.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount64() > deadline) throw std::runtime_error("no end of: " + shellCommand);
        Sleep(10);
    }
    // The file holds a line such as "0"; stoi stops at the newline that echo adds.
    TUnixResult result{std::stoi(ReadWhole(codeFile)), ReadWhole(outputFile)};
    DeleteFileW(codeFile.c_str());
    DeleteFileW(outputFile.c_str());
    return result;
}

namespace {
void Xdotool(const std::string& arguments) {
    const TUnixResult result = RunUnix("xdotool " + arguments);
    if (result.ExitCode != 0) throw std::runtime_error("xdotool " + arguments + ": " + result.Output);
}

std::string At(POINT point) { return std::to_string(point.x) + " " + std::to_string(point.y); }

// The X form of width, height and offset: left 10, top 20, right 40, bottom 30 gives 30x10+10+20.
std::string Geometry(const RECT& rect) {
    return std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top) + "+" +
           std::to_string(rect.left) + "+" + std::to_string(rect.top);
}
}  // namespace

void MoveMouseTo(POINT point) { Xdotool("mousemove " + At(point)); }

void ClickAt(POINT point, TMouseButton button, int count) {
    // The enumerators equal X's button numbers, so Right reaches xdotool as 3.
    Xdotool("mousemove " + At(point) + " click --repeat " + std::to_string(count) + " " +
            std::to_string(static_cast<int>(button)));
}

std::vector<COLORREF> ScreenPixels(const RECT& rect) {
    // A depth of 8 gives two hex digits per channel, which the parsing below counts on.
    const TUnixResult result = RunUnix("import -window root -crop " + Geometry(rect) + " +repage -depth 8 txt:-");
    if (result.ExitCode != 0) throw std::runtime_error("import: " + result.Output);
    // Lines such as "3,0: (255,69,0)  #FF4500  srgb(255,69,0)" after a header line.
    std::vector<COLORREF> pixels;
    std::istringstream lines(result.Output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t hash = line.find('#');
        // Standard error is mixed into the output, so a warning without a colour is passed over as
        // well as the header.
        if (line.starts_with("#") || hash == std::string::npos) continue;
        // Takes six digits: FF4500 splits into 255, 69 and 0. RGB is needed because a COLORREF
        // keeps red in its lowest byte.
        const unsigned long rgb = std::stoul(line.substr(hash + 1, 6), nullptr, 16);
        pixels.push_back(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    }
    // A rectangle that sticks out of the screen comes back cropped, so 16 by 16 must give exactly
    // 256 pixels.
    if (pixels.size() != static_cast<std::size_t>((rect.right - rect.left) * (rect.bottom - rect.top)))
        throw std::runtime_error("import gave " + std::to_string(pixels.size()) + " pixels");
    return pixels;
}

// The path stands in single quotes: it may hold spaces but no single quote.
void SaveScreenshot(const RECT& rect, const std::string& unixPath) {
    const TUnixResult result = RunUnix("import -window root -crop " + Geometry(rect) + " +repage '" + unixPath + "'");
    if (result.ExitCode != 0) throw std::runtime_error("import: " + result.Output);
}
