// The process runner on Windows: the command line is split into program and arguments, the program
// is looked up as the command interpreter does (a name with a path separator as given; otherwise
// the working directory first, then each directory of PATH; ".exe" and ".com" tried when the name
// has no extension), started with CreateProcess in the working directory without a shell, and
// waited for. Its standard handles are the null device so it neither reads our console keys nor
// draws over our screen, and it inherits no handle of ours (no table file, no lock). It runs in a
// job object of its own, so that ending it (a hung driver) ends every process it started too. The
// job ends its processes when its last handle closes (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE), and
// only this program holds one: a driver never outlives the program, killed or not, to write the
// sales file after the next start has looked at it.
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"

namespace rd::platform {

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

// The started program inside a job object of its own, so that it can be ended together with
// every process it started (children join their parent's job).
class Win32Process : public RunningProcess {
 public:
  Win32Process(HANDLE process, HANDLE job) : process_(process), job_(job) {}
  // A program still running when the caller lets go of it is ended, never left behind unwatched.
  ~Win32Process() override {
    if (!ended_) end_all();
    CloseHandle(process_);
    if (job_) CloseHandle(job_);
  }

  bool wait(double seconds) override {
    if (ended_) return true;
    const DWORD ms = seconds <= 0 ? 0 : static_cast<DWORD>(seconds * 1000 + 0.5);
    const DWORD rc = WaitForSingleObject(process_, ms);
    if (rc == WAIT_TIMEOUT) return false;
    ended_ = true;
    if (rc != WAIT_OBJECT_0) {
      result_.error = "lost track of the program: " + system_message(GetLastError());
      return true;
    }
    DWORD code = 0;
    if (GetExitCodeProcess(process_, &code)) result_.exit_code = static_cast<int>(code);
    return true;
  }

  void end_all() override {
    if (job_) TerminateJobObject(job_, 1);
    if (!ended_) {
      if (!job_) TerminateProcess(process_, 1);
      wait(30);
    }
  }

  ProcessResult result() const override { return result_; }

 private:
  HANDLE process_;
  HANDLE job_;  // null when the program could not be put into a job
  bool ended_ = false;
  ProcessResult result_ = started_result();
};

class Win32ProcessRunner : public ProcessRunner {
 public:
  std::unique_ptr<RunningProcess> start(std::string_view command_line,
                                        ProcessResult* failure) override {
    std::vector<std::string> words;
    std::string path;
    if (!resolve_command(command_line, find_program, &words, &path, failure)) return nullptr;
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
    BOOL ok = CreateProcessA(
        path.c_str(), mutable_line.data(), nullptr, nullptr, have_list,
        CREATE_NO_WINDOW | CREATE_SUSPENDED | (have_list ? EXTENDED_STARTUPINFO_PRESENT : 0),
        nullptr, nullptr, &si.StartupInfo, &pi);
    DWORD start_error = ok ? 0 : GetLastError();
    if (have_list) DeleteProcThreadAttributeList(attrs);
    if (null_in != INVALID_HANDLE_VALUE) CloseHandle(null_in);
    if (null_out != INVALID_HANDLE_VALUE) CloseHandle(null_out);
    if (!ok) {
      failure->error = "cannot start " + path + ": " + system_message(start_error);
      return nullptr;
    }
    // Into its job before it runs, so that whatever it starts is in the job as well; the job
    // ends them all when this program's handle on it closes.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job) {
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
      limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
      SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    if (job && !AssignProcessToJobObject(job, pi.hProcess)) {
      CloseHandle(job);
      job = nullptr;
    }
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    return std::make_unique<Win32Process>(pi.hProcess, job);
  }
};

}  // namespace

ProcessRunner& real_process_runner() {
  static Win32ProcessRunner runner;
  return runner;
}

int current_process_id() { return static_cast<int>(GetCurrentProcessId()); }

bool process_running(int pid) {
  if (pid <= 0) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

std::string machine_name() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = sizeof name;
  if (!GetComputerNameA(name, &length)) return {};
  return std::string(name, length);
}

}  // namespace rd::platform
