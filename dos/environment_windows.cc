#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "dos/environment.h"

namespace tambriel {

namespace {

std::string Utf8(const wchar_t* text, int length) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return "";
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

// The wide block, so that a name or a folder outside the ANSI code page
// arrives whole.  Its entries for the current folder of each drive
// ("=C:=C:\\BBS") are the system's own and are left out.  Windows takes a
// variable's name without regard to case ("set quick=C:\\BBS" sets QUICK
// for every program), so each name is kept in upper case, the form DOS
// gave them and the program looks them up by.
Environment Environment::FromProcess() {
  Environment env;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return env;
  for (const wchar_t* e = block; *e != L'\0';) {
    int length = 0;
    while (e[length] != L'\0') ++length;
    if (e[0] != L'=') {
      std::string entry = Utf8(e, length);
      const size_t eq = entry.find('=');
      for (size_t i = 0; i < eq && i < entry.size(); ++i) {
        if (entry[i] >= 'a' && entry[i] <= 'z') entry[i] = static_cast<char>(entry[i] - 'a' + 'A');
      }
      env.entries.push_back(std::move(entry));
    }
    e += length + 1;
  }
  FreeEnvironmentStringsW(block);
  return env;
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

std::string MachineName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size)) return "";
  return Utf8(name, static_cast<int>(size));
}

}  // namespace tambriel
