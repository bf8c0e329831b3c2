// The process runner on Windows: the command line is split into program and arguments, the program
// is looked up as the command interpreter does (a name with a path separator as given; otherwise
// the working directory first, then each directory of PATH; ".exe" and ".com" tried when the name
// has no extension), started with CreateProcess in the working directory without a shell, and
// waited for. Its standard handles are the null device so it neither reads our console keys nor
// draws over our screen, and it inherits no handle of ours (no table file, no lock).
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.h"

namespace rd::platform {

std::vector<std::string> split_command_line(std::string_view command_line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < command_line.size()) {
    while (i < command_line.size() && (command_line[i] == ' ' || command_line[i] == '\t')) ++i;
    size_t start = i;
    while (i < command_line.size() && command_line[i] != ' ' && command_line[i] != '\t') ++i;
    if (i > start) words.emplace_back(command_line.substr(start, i - start));
  }
  return words;
}

namespace {

bool is_file(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The name itself when it has an extension, else the name with each program extension.
std::vector<std::string> with_extensions(const std::string& base, bool has_extension) {
  if (has_extension) return {base};
  return {base + ".com", base + ".exe", base};
}

bool find_program(const std::string& name, std::string* path, std::string* why) {
  size_t sep = name.find_last_of("\\/:");
  std::string leaf = sep == std::string::npos ? name : name.substr(sep + 1);
  bool has_extension = leaf.find('.') != std::string::npos;
  std::vector<std::string> dirs;
  if (sep != std::string::npos) {
    dirs.push_back("");
  } else {
    dirs.push_back(".\\");
    const char* env_path = std::getenv("PATH");
    std::string all = env_path ? env_path : "";
    size_t start = 0;
    while (!all.empty() && start <= all.size()) {
      size_t end = all.find(';', start);
      if (end == std::string::npos) end = all.size();
      std::string dir = all.substr(start, end - start);
      if (!dir.empty()) {
        if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
        dirs.push_back(dir);
      }
      start = end + 1;
    }
  }
  for (const std::string& dir : dirs) {
    for (const std::string& candidate : with_extensions(dir + name, has_extension)) {
      if (is_file(candidate)) {
        *path = candidate;
        return true;
      }
    }
  }
  *why = "program not found in the working directory or on PATH: " + name;
  return false;
}

// Quotes one argument for the child's command line so it is split back into the same word.
std::string quoted(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string system_message(DWORD code) {
  char buffer[256] = {0};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, buffer, sizeof buffer, nullptr);
  std::string s(buffer, n);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s.empty() ? "error " + std::to_string(code) : s;
}

class Win32ProcessRunner : public ProcessRunner {
 public:
  ProcessResult run(std::string_view command_line) override {
    ProcessResult result;
    std::vector<std::string> words = split_command_line(command_line);
    if (words.empty()) {
      result.error = "empty command line";
      return result;
    }
    std::string path;
    if (!find_program(words[0], &path, &result.error)) return result;
    std::string line = quoted(path);
    for (size_t i = 1; i < words.size(); ++i) {
      line += ' ';
      line += quoted(words[i]);
    }

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE null_in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
    HANDLE null_out = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOEXA si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = null_in;
    si.StartupInfo.hStdOutput = null_out;
    si.StartupInfo.hStdError = null_out;
    // Only the two null handles are inherited, never a table file of ours.
    HANDLE handles[2] = {null_in, null_out};
    SIZE_T attr_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
    std::vector<char> attr_buffer(attr_size);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buffer.data());
    bool have_list = null_in != INVALID_HANDLE_VALUE && null_out != INVALID_HANDLE_VALUE &&
                     InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size) &&
                     UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                               sizeof handles, nullptr, nullptr);
    si.lpAttributeList = have_list ? attrs : nullptr;
    PROCESS_INFORMATION pi{};
    std::vector<char> mutable_line(line.begin(), line.end());
    mutable_line.push_back('\0');
    BOOL ok = CreateProcessA(path.c_str(), mutable_line.data(), nullptr, nullptr, have_list,
                             CREATE_NO_WINDOW | (have_list ? EXTENDED_STARTUPINFO_PRESENT : 0),
                             nullptr, nullptr, &si.StartupInfo, &pi);
    DWORD start_error = ok ? 0 : GetLastError();
    if (have_list) DeleteProcThreadAttributeList(attrs);
    if (null_in != INVALID_HANDLE_VALUE) CloseHandle(null_in);
    if (null_out != INVALID_HANDLE_VALUE) CloseHandle(null_out);
    if (!ok) {
      result.error = "cannot start " + path + ": " + system_message(start_error);
      return result;
    }
    result.started = true;
    CloseHandle(pi.hThread);
    if (WaitForSingleObject(pi.hProcess, INFINITE) != WAIT_OBJECT_0) {
      result.error = "lost track of the program: " + system_message(GetLastError());
      CloseHandle(pi.hProcess);
      return result;
    }
    DWORD code = 0;
    if (GetExitCodeProcess(pi.hProcess, &code)) result.exit_code = static_cast<int>(code);
    CloseHandle(pi.hProcess);
    return result;
  }
};

}  // namespace

ProcessRunner& real_process_runner() {
  static Win32ProcessRunner runner;
  return runner;
}

}  // namespace rd::platform
