#include "platform/data/drivers/oracle/OciLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/data/DataTexts.h"
#include "platform/data/OracleError.h"
#include "platform/data/drivers/oracle/OracleTexts.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/SystemMessage.h"

// The system's loader, after our headers (<windows.h> defines some of their constants as macros).
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <glob.h>
#endif

namespace data::ora {

namespace {

// What differs between the systems: the library's names, where a client is usually installed, and
// the loader's calls. Everything after this block is the same on both.
#ifdef _WIN32

// Instant Client and a full client both name it oci.dll; ORACLE_HOME keeps it in bin.
constexpr const char* kLibraryNames[] = {"oci.dll"};
constexpr const char* kHomeLibraryFolder = "bin";
constexpr char kSeparator = '\\';

constexpr const char* kInstantClientPatterns[] = {
    "C:\\oracle\\instantclient*", "C:\\instantclient*", "C:\\Program Files\\Oracle\\instantclient*",
    "C:\\app\\oracle\\instantclient*"};

// The folders matching `pattern`, whose wildcard is in its last part only.
std::vector<std::string> MatchingFolders(const char* pattern) {
    std::vector<std::string> found;
    const std::string folder(pattern, std::string_view(pattern).find_last_of('\\') + 1);
    WIN32_FIND_DATAA entry{};
    const HANDLE search = ::FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            found.push_back(folder + entry.cFileName);
    } while (::FindNextFileA(search, &entry));
    ::FindClose(search);
    return found;
}

// A path names a file; a bare name is looked for by the loader (the program's folder, the system
// folders, then PATH). The folder of a file named by path is searched for the DLLs it needs.
void* OpenLibrary(const std::string& candidate) {
    const std::u16string wide = win32::AnsiToUtf16(candidate);
    const bool bare = candidate.find_first_of("\\/") == std::string::npos;
    return ::LoadLibraryExW(reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr,
                            bare ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Why the last OpenLibrary failed, in UTF-8.
std::string LoadError(const std::string& candidate) {
    const win32::DWORD code = win32::GetLastError();
    char text[512] = {};
    const win32::DWORD length = win32::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0,
                                                      text, sizeof text, nullptr);
    std::string reason =
        length > 0 ? win32::AnsiToUtf8(std::string(text, length)) : "error " + std::to_string(code);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    return candidate + ": " + reason;
}

void* FindSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) { ::FreeLibrary(static_cast<HMODULE>(library)); }

// The loader's own places, for the message when no client loads.
std::string LoaderPlaces() {
    const char* path = std::getenv("PATH");
    return std::string("  PATH: ") + (path ? path : "") + "\n";
}

#else

// Instant Client ships the library under its release's name; the unversioned link is made by the
// installer or by hand, and is often missing.
constexpr const char* kLibraryNames[] = {
    "libclntsh.so",      "libclntsh.so.23.1", "libclntsh.so.21.1", "libclntsh.so.19.1",
    "libclntsh.so.18.1", "libclntsh.so.12.1", "libclntsh.so.11.1"};
constexpr const char* kHomeLibraryFolder = "lib";
constexpr char kSeparator = '/';

constexpr const char* kInstantClientPatterns[] = {
    "/opt/oracle/instantclient*", "/opt/instantclient*", "/usr/lib/oracle/*/client64/lib",
    "/usr/local/lib/instantclient*", "/usr/lib/instantclient*"};

struct GlobFree {
    void operator()(glob_t* g) const noexcept {
        globfree(g);
        delete g;
    }
};

std::vector<std::string> MatchingFolders(const char* pattern) {
    std::unique_ptr<glob_t, GlobFree> g(new glob_t{});
    if (glob(pattern, GLOB_ONLYDIR, nullptr, g.get()) != 0) return {};
    return std::vector<std::string>(g->gl_pathv, g->gl_pathv + g->gl_pathc);
}

void* OpenLibrary(const std::string& candidate) {
    return dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
}

std::string LoadError(const std::string& candidate) {
    const char* why = dlerror();
    return why ? why : candidate;
}

void* FindSymbol(void* library, const char* name) { return dlsym(library, name); }

void CloseLibrary(void* library) { dlclose(library); }

std::string LoaderPlaces() {
    const char* path = std::getenv("LD_LIBRARY_PATH");
    return std::string("  LD_LIBRARY_PATH: ") + (path ? path : "") + "\n  /etc/ld.so.cache\n";
}

#endif

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string Joined(std::string dir, const char* name) {
    while (dir.size() > 1 && dir.back() == kSeparator) dir.pop_back();
    return dir + kSeparator + name;
}

struct LibraryCloser {
    void operator()(void* handle) const noexcept { CloseLibrary(handle); }
};

}  // namespace

std::vector<std::string> InstantClientDirs() {
    std::vector<std::string> dirs;
    for (const char* pattern : kInstantClientPatterns) {
        std::vector<std::string> found = MatchingFolders(pattern);
        // Version numbers sort with the names: the newest last, so it comes first here.
        std::sort(found.rbegin(), found.rend());
        dirs.insert(dirs.end(), found.begin(), found.end());
    }
    return dirs;
}

ClientSearch ClientSearchFromEnvironment() {
    return ClientSearch{Env("QUILLAN_OCI_LIBRARY"), Env("ORACLE_HOME"), InstantClientDirs()};
}

std::vector<std::string> ClientCandidates(const ClientSearch& search) {
    // A file given on purpose is the only one tried: falling back to another client would hide
    // that the chosen one does not load.
    if (!search.overridePath.empty()) return {search.overridePath};
    std::vector<std::string> candidates;
    auto inFolder = [&](const std::string& dir) {
        for (const char* name : kLibraryNames) candidates.push_back(Joined(dir, name));
    };
    if (!search.oracleHome.empty()) inFolder(Joined(search.oracleHome, kHomeLibraryFolder));
    for (const char* name : kLibraryNames) candidates.emplace_back(name);
    for (const std::string& dir : search.instantClientDirs) inFolder(dir);
    return candidates;
}

std::shared_ptr<const OciLibrary> OciLibrary::Load(const ClientSearch& search) {
    std::unique_ptr<void, LibraryCloser> handle;
    std::string path, lastError;
    for (const std::string& candidate : ClientCandidates(search)) {
        handle.reset(OpenLibrary(candidate));
        if (handle) {
            path = candidate;
            break;
        }
        lastError = LoadError(candidate);
    }
    if (!handle) {
        std::string places;
        if (!search.overridePath.empty())
            places += "  QUILLAN_OCI_LIBRARY: " + search.overridePath + "\n";
        if (!search.oracleHome.empty())
            places += "  ORACLE_HOME: " + Joined(search.oracleHome, kHomeLibraryFolder) + "\n";
        places += LoaderPlaces();
        for (const char* pattern : kInstantClientPatterns)
            places += std::string("  ") + pattern + "\n";
        throw EOracleError(0, texts::Format(texts::kOracleClientNotFound, win32::Utf8ToAnsi(places),
                                            win32::Utf8ToAnsi(lastError)));
    }

    std::shared_ptr<OciLibrary> library(new OciLibrary(handle.release(), path));
    OciFunctions& f = library->api_;
    auto bind = [&](auto& slot, const char* name) {
        void* symbol = FindSymbol(library->handle_, name);
        if (!symbol)
            throw EOracleError(
                0, texts::Format(texts::kOracleClientIncomplete, win32::Utf8ToAnsi(path), name));
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
    };
#define QUILLAN_OCI_BIND(fn) bind(f.fn, #fn)
    QUILLAN_OCI_BIND(OCIEnvNlsCreate);
    QUILLAN_OCI_BIND(OCIHandleAlloc);
    QUILLAN_OCI_BIND(OCIHandleFree);
    QUILLAN_OCI_BIND(OCIDescriptorAlloc);
    QUILLAN_OCI_BIND(OCIDescriptorFree);
    QUILLAN_OCI_BIND(OCIErrorGet);
    QUILLAN_OCI_BIND(OCILogon2);
    QUILLAN_OCI_BIND(OCILogoff);
    QUILLAN_OCI_BIND(OCIAttrGet);
    QUILLAN_OCI_BIND(OCIAttrSet);
    QUILLAN_OCI_BIND(OCIStmtPrepare2);
    QUILLAN_OCI_BIND(OCIStmtRelease);
    QUILLAN_OCI_BIND(OCIStmtExecute);
    QUILLAN_OCI_BIND(OCIStmtFetch2);
    QUILLAN_OCI_BIND(OCIParamGet);
    QUILLAN_OCI_BIND(OCIDefineByPos);
    QUILLAN_OCI_BIND(OCIBindByPos);
    QUILLAN_OCI_BIND(OCITransCommit);
    QUILLAN_OCI_BIND(OCITransRollback);
    QUILLAN_OCI_BIND(OCIRowidToChar);
    QUILLAN_OCI_BIND(OCILobGetLength2);
    QUILLAN_OCI_BIND(OCILobRead2);
    QUILLAN_OCI_BIND(OCILobWrite2);
    QUILLAN_OCI_BIND(OCILobFileOpen);
    QUILLAN_OCI_BIND(OCILobFileClose);
#undef QUILLAN_OCI_BIND
    return library;
}

OciLibrary::~OciLibrary() { CloseLibrary(handle_); }

}  // namespace data::ora
