// The locale forms from the Windows locale API.

#include <windows.h>

#include <string>

#include "platform/locale_forms.h"

namespace brevant::platform {

namespace {

std::string utf8(const wchar_t* w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  s.resize(static_cast<std::size_t>(n - 1));
  return s;
}

std::string info(const wchar_t* locale, LCTYPE type) {
  wchar_t buffer[128];
  return GetLocaleInfoEx(locale, type, buffer, 128) > 0 ? utf8(buffer) : std::string();
}

LocaleForms fromLocale(const wchar_t* locale) {
  LocaleForms forms;  // what a locale does not give stays as in the C locale
  if (const std::string am = info(locale, LOCALE_S1159); !am.empty()) forms.am = am;
  if (const std::string pm = info(locale, LOCALE_S2359); !pm.empty()) forms.pm = pm;
  describeShortDate(info(locale, LOCALE_SSHORTDATE), forms);
  return forms;
}

}  // namespace

LocaleForms LocaleForms::fromSystem() { return fromLocale(LOCALE_NAME_USER_DEFAULT); }

LocaleForms LocaleForms::fromLocaleName(const std::string& name) {
  if (name == "C" || name == "POSIX") return fromLocale(LOCALE_NAME_INVARIANT);
  // "de_DE" is "de-DE" to Windows.
  std::wstring wide;
  for (const char c : name) wide.push_back(c == '_' ? L'-' : static_cast<wchar_t>(c));
  return fromLocale(wide.c_str());
}

}  // namespace brevant::platform
