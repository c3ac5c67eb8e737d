/*
 * Answers the same questions through the Windows API, where a file's privacy lies in its access
 * list and not in mode bits. readOwnerOnlyFile() opens the file, refuses what is not a disk file,
 * has fileRightsProblem() fetch the owner and access list from the open handle, and reads only
 * when rightsProblem() finds nothing to object to. The checks return an empty string for "no
 * problem" and otherwise the reason, which ends up in `why`.
 */
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "mqtt/system.h"
#include "mqtt/system_windows.h"

namespace brevant::mqtt {
namespace {

std::string systemMessage(DWORD code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer to its own buffer in `text`, hence the
  // cast, and LocalFree() has to release it. A code without a message gives, say, "error 5".
  const DWORD n =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string s = n && text ? std::string(text, n) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s;
}

std::wstring wide(const std::string& utf8) {
  // The first call only measures, the second converts. Empty or invalid UTF-8 gives an empty
  // result, which readOwnerOnlyFile() refuses as a name.
  const int n =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

// Closes its handle at the end of the scope. It must not be copied, or both copies would close the
// same handle.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
  }
};

// This user's SID, from the process token.
std::vector<unsigned char> userSid() {
  Handle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token.h)) return {};
  DWORD size = 0;
  // Expected to fail: it only reports the size needed.
  GetTokenInformation(token.h, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buf(size);
  if (size == 0 || !GetTokenInformation(token.h, TokenUser, buf.data(), size, &size)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  // The SID found lies inside `buf`, which goes at the return, so its bytes are copied out.
  std::vector<unsigned char> out(GetLengthSid(sid));
  CopySid(static_cast<DWORD>(out.size()), out.data(), sid);
  return out;
}

// The user, the system account and the administrators, who may read any
// file anyway: rights of theirs leave the password to the owner.
bool trusted(PSID sid, PSID user) {
  // `user` is null when the SID could not be found out; only the well-known accounts match then.
  // The owner rights SID stands for whoever owns the file, and rightsProblem() judges the owner
  // separately.
  return (user && EqualSid(sid, user)) || IsWellKnownSid(sid, WinLocalSystemSid) ||
         IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
}

// WRITE_DAC and WRITE_OWNER count too, because their holder could grant itself the rest. An entry
// with only FILE_READ_ATTRIBUTES and SYNCHRONIZE leaves nothing under this mask and is passed
// over.
constexpr ACCESS_MASK kReadOrWrite = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_READ |
                                     GENERIC_WRITE | GENERIC_ALL | WRITE_DAC | WRITE_OWNER;

}  // namespace

std::string rightsProblem(PSECURITY_DESCRIPTOR sd, PSID me) {
  // Both pointers will point into `sd`, so nothing here is freed.
  PSID owner = nullptr;
  PACL dacl = nullptr;
  BOOL defaulted = FALSE, present = FALSE;
  if (!GetSecurityDescriptorOwner(sd, &owner, &defaulted) ||
      !GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted))
    return "its access rights cannot be read";
  const std::string fix = " (icacls FILE /inheritance:r /grant:r %USERNAME%:F)";
  // No access list at all lets everyone in.
  if (!present || !dacl) return "others than its owner may read or write it" + fix;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return "its access rights cannot be read";
    const auto* header = static_cast<ACE_HEADER*>(ace);
    // Only what is handed on to new files, not a right to this one.
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;
    // Neither kind grants anything. A denial is not set off against a later grant, so a group that
    // is both denied and allowed still leads to a refusal.
    if (header->AceType == ACCESS_DENIED_ACE_TYPE || header->AceType == SYSTEM_AUDIT_ACE_TYPE) continue;
    // Other kinds may lay out the SID elsewhere, so reading them as a plain grant could judge the
    // wrong account.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return "its access rights are of a kind this program does not read";
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if ((allowed->Mask & kReadOrWrite) == 0) continue;
    // The SID is stored in the entry itself, beginning at SidStart, so that field's address is the
    // SID.
    if (!trusted(&allowed->SidStart, me)) return "others than its owner may read or write it" + fix;
  }
  // An owner can change the access list even when no entry names it, so the list alone does not
  // settle the matter.
  if (!owner || !trusted(owner, me)) return "owned by another user";
  return {};
}

namespace {

// Empty when no one but the trusted may read or write the file.
std::string fileRightsProblem(HANDLE file) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  const DWORD rc = GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, nullptr, nullptr, &sd);
  if (rc != ERROR_SUCCESS) return "its access rights cannot be read: " + systemMessage(rc);
  // Frees the descriptor on return, after rightsProblem() has finished with the pointers into it.
  const std::unique_ptr<void, decltype(&LocalFree)> hold(sd, &LocalFree);
  std::vector<unsigned char> user = userSid();
  return rightsProblem(sd, user.empty() ? nullptr : user.data());
}

}  // namespace

std::string hostName() {
  const char* name = std::getenv("COMPUTERNAME");
  return name ? name : "";
}

std::optional<std::string> readOwnerOnlyFile(const std::string& path, std::string* why) {
  const auto fail = [&](std::string text) -> std::optional<std::string> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  const std::wstring name = wide(path);
  if (name.empty()) return fail("not a file name");
  // Closes the file on every return below. Others may open it only for reading meanwhile, so the
  // text cannot change between the checks and the last read.
  Handle f;
  // Backup semantics only so that a folder opens and is refused as one.
  f.h = CreateFileW(name.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (f.h == INVALID_HANDLE_VALUE) return fail(systemMessage(GetLastError()));
  BY_HANDLE_FILE_INFORMATION info{};
  // Pipes and devices can be opened by name too; the type check turns them away.
  if (GetFileType(f.h) != FILE_TYPE_DISK || !GetFileInformationByHandle(f.h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return fail("not a regular file");
  if (std::string p = fileRightsProblem(f.h); !p.empty()) return fail(std::move(p));
  std::string text;
  char buf[512];
  for (;;) {
    DWORD n = 0;
    // Success with no bytes is the end of the file; the size limit is tested after each chunk, so
    // at most 4608 bytes are held.
    if (!ReadFile(f.h, buf, sizeof buf, &n, nullptr)) return fail(systemMessage(GetLastError()));
    if (n == 0) break;
    text.append(buf, n);
    if (text.size() > 4096) break;
  }
  if (why) why->clear();
  return text;
}

// OpenSSL reads no Windows certificate store: the CA must be named.
std::string tlsProblem(bool caFileGiven) {
  if (caFileGiven) return {};
  return "mqtts:// needs --mqtt-ca FILE on Windows: the system's certificate store is not read";
}

// Null, in keeping with tlsProblem(), which asks for a CA file here.
const char* systemCaFolder() { return nullptr; }

}  // namespace brevant::mqtt
