/*
 * Starts this program again with arguments for one check and reports how that process ended.
 * SharedMail makes a mapping with an inheritable handle; the handle's number leaves through
 * name(), and openParentMail turns it back into a view in the child. prepareChild arranges that an
 * unhandled exception ends the child with the exception's code as exit code, and runChild reads
 * that code to tell a crash from an ordinary exit. Output is gathered in a temporary file that
 * both processes have open, and read once the child is gone.
 */
#include "ChildProcess.h"

#include <windows.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace check {

namespace {

// A listed code gives, for example, "exception 0xC0000005 (access violation)"; another one stays a
// bare hexadecimal number.
std::string exceptionName(DWORD code)
{
    static const struct {
        DWORD code;
        const char* name;
    } kNames[] = {
        {0xC0000005u, "access violation"},      {0xC00000FDu, "stack overflow"},
        {0xC000001Du, "illegal instruction"},   {0xC0000094u, "integer division by zero"},
        {0xC0000095u, "integer overflow"},      {0xC000008Eu, "floating-point division by zero"},
        {0xC0000090u, "floating-point invalid operation"}, {0x80000003u, "breakpoint"},
        {0xC0000409u, "stack buffer overrun (fast fail)"}, {0xC0000374u, "heap corruption"},
        {0xE06D7363u, "C++ exception not caught"},
    };
    char text[64];
    std::snprintf(text, sizeof text, "exception 0x%08lX", (unsigned long)code);
    std::string name = text;
    for (const auto& entry : kNames)
        if (entry.code == code)
            name += std::string(" (") + entry.name + ")";
    return name;
}

// One argument as the C runtime's command-line parser reads it back.
std::string quoted(const std::string& argument)
{
    // An empty argument must still get quotes, or it would vanish from the command line and shift
    // those after it.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special to the parser only in front of a quote. One backslash followed
        // by a quote therefore becomes three backslashes and the quote; in front of other
        // characters the run is copied as it is.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // The closing quote follows these, so they are doubled too; a single one left at the end would
    // escape that quote.
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

std::vector<std::string> outputTail(HANDLE file)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0)
        return {};
    const LONGLONG from = size.QuadPart > (LONGLONG)kOutputTail ? size.QuadPart - (LONGLONG)kOutputTail : 0;
    LARGE_INTEGER at{};
    at.QuadPart = from;
    std::string text((size_t)(size.QuadPart - from), '\0');
    DWORD got = 0;
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !ReadFile(file, &text[0], (DWORD)text.size(), &got, nullptr))
        return {};
    // Cuts off the zero filler when fewer bytes arrived than were asked for.
    text.resize(got);
    return outputLines(text, from > 0);
}

LONG WINAPI endWithExceptionCode(EXCEPTION_POINTERS* exception)
{
    // Ends the process at once, without exit handlers or DLL detach calls that could run into the
    // crashed state again and change the exit code.
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

SharedMail::SharedMail()
{
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // INVALID_HANDLE_VALUE asks for memory backed by the paging file. The mapping has no name, so
    // the child can reach it only through the inherited handle.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE, 0, (DWORD)sizeof(MailLayout),
                                        nullptr);
    if (!mapping)
        return;
    memory_ = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(MailLayout));
    if (!memory_) {
        CloseHandle(mapping);
        return;
    }
    handle_ = mapping;
}

SharedMail::~SharedMail()
{
    if (memory_)
        UnmapViewOfFile(memory_);
    if (handle_)
        CloseHandle(static_cast<HANDLE>(handle_));
}

void SharedMail::clear()
{
    std::memset(memory_, 0, sizeof(MailLayout));
}

std::string SharedMail::name() const
{
    // An inherited handle has the same value in the child, so its number is all the child needs.
    return std::to_string((unsigned long long)(uintptr_t)handle_);
}

void* openParentMail(const std::string& name)
{
    char* end = nullptr;
    const unsigned long long value = std::strtoull(name.c_str(), &end, 10);
    // An empty name would parse as 0 with nothing left over, so it is tested by itself; *end
    // rejects trailing text, as in "12x".
    if (name.empty() || !end || *end)
        return nullptr;
    return MapViewOfFile((HANDLE)(uintptr_t)value, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(MailLayout));
}

void prepareChild()
{
    // The C runtime's own handlers would turn an exception into a signal and an exit status.
    for (int number : {SIGSEGV, SIGILL, SIGFPE, SIGABRT})
        std::signal(number, SIG_DFL);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endWithExceptionCode);
}

ChildOutcome runChild(const std::function<void()>&, const std::vector<std::string>& arguments, double timeoutSeconds,
                      SharedMail& mail)
{
    ChildOutcome outcome;
    mail.clear();
    char program[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    // A path that does not fit is cut and reported with the buffer's size, so a length of MAX_PATH
    // means an incomplete name.
    if (length == 0 || length >= MAX_PATH) {
        outcome.description = "cannot find fxhost's own program file";
        return outcome;
    }
    std::string commandLine = quoted(program);
    for (const std::string& argument : arguments)
        commandLine += " " + quoted(argument);

    char folder[MAX_PATH + 1] = {}, path[MAX_PATH + 1] = {};
    if (!GetTempPathA(MAX_PATH, folder) || !GetTempFileNameA(folder, "fxc", 0, path)) {
        outcome.description = "cannot make a temporary file for the check's output";
        return outcome;
    }
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // GetTempFileNameA has already created the file, which CREATE_ALWAYS opens over. It is deleted
    // when the last handle to it closes.
    HANDLE output = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        outcome.description = "cannot open a temporary file for the check's output";
        return outcome;
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    std::fflush(stdout);
    std::fflush(stderr);
    const auto started = std::chrono::steady_clock::now();
    // Inheritance has to be on for the child to receive both the output file and the mail's
    // mapping.
    if (!CreateProcessA(program, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        outcome.description = "cannot start a process (error " + std::to_string(GetLastError()) + ")";
        CloseHandle(output);
        return outcome;
    }
    CloseHandle(process.hThread);
    const double milliseconds = timeoutSeconds * 1000.0;
    // A DWORD ends just below 4.295e9, so timeouts from 4e9 ms are clamped; INFINITE - 1 keeps the
    // wait finite. 30 s becomes 30000.
    const DWORD wait = WaitForSingleObject(process.hProcess, milliseconds >= 4e9 ? INFINITE - 1 : (DWORD)milliseconds);
    if (wait != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        // TerminateProcess only starts the ending; after this wait the exit code and the output no
        // longer change.
        WaitForSingleObject(process.hProcess, INFINITE);
        outcome.kind = ChildOutcome::Kind::kTimedOut;
        char text[96];
        std::snprintf(text, sizeof text, "did not finish within %g s and was ended", timeoutSeconds);
        outcome.description = text;
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    outcome.output = outputTail(output);
    CloseHandle(output);
    // The exit code is the 1 given to TerminateProcess here and says nothing about the check.
    if (outcome.kind == ChildOutcome::Kind::kTimedOut)
        return outcome;
    outcome.code = code;
    const bool finished = mail.mail().finished();
    // Error exceptions start at 0xC0000000, the C++ one (0xE06D7363) included; a breakpoint lies
    // below that and is named separately.
    if (code >= 0xC0000000u || code == 0x80000003u) {
        outcome.kind = ChildOutcome::Kind::kCrashed;
        outcome.description = exceptionName(code);
        if (finished)
            outcome.description += " after the check was done (closing the plug-in or unloading its library)";
    } else if (finished && code == 0) {
        outcome.kind = ChildOutcome::Kind::kFinished;
    } else {
        outcome.kind = ChildOutcome::Kind::kExited;
        // The Microsoft C runtime's abort() ends a process with exit code 3.
        outcome.description = "the process ended with exit status " + std::to_string(code) +
                              (code == 3 ? " (abort)" : "") + (finished ? " after the check" : " before the check was done");
    }
    return outcome;
}

} // namespace check
