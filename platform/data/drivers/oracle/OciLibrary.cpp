#include "platform/data/drivers/oracle/OciLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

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
#include <fnmatch.h>
#include <glob.h>
#include <sys/stat.h>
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
constexpr const char* kSeparators = "\\/";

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
    // The loader's search beside the file wants backslashes; a path may be typed with slashes.
    std::string path = candidate;
    std::replace(path.begin(), path.end(), '/', '\\');
    const std::u16string wide = win32::AnsiToUtf16(path);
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

bool Exists(const std::string& path) {
    return ::GetFileAttributesW(reinterpret_cast<const wchar_t*>(
               win32::AnsiToUtf16(path).c_str())) != INVALID_FILE_ATTRIBUTES;
}

// The DLLs oci.dll needs from its own folder are found there by LoadLibraryExW itself.
void LoadDependencies(const std::string&) {}

// The patterns above have their one wildcard at the end.
bool MatchesPattern(const char* pattern, const std::string& dir) {
    const std::string_view stem = std::string_view(pattern).substr(0, std::strlen(pattern) - 1);
    return dir.size() >= stem.size() && _strnicmp(dir.c_str(), stem.data(), stem.size()) == 0;
}

// The place a bare name is looked for, in the message when no client loads; the client's file and
// the variable to name its folder in, as that message tells the user.
constexpr const char* kLoaderPlace = "PATH";
constexpr const char* kClientFile = "oci.dll";
constexpr const char* kSearchVariable = "PATH";

#else

// Instant Client ships the library under its release's name; the unversioned link is made by the
// installer or by hand, and is often missing.
constexpr const char* kLibraryNames[] = {
    "libclntsh.so",      "libclntsh.so.23.1", "libclntsh.so.21.1", "libclntsh.so.19.1",
    "libclntsh.so.18.1", "libclntsh.so.12.1", "libclntsh.so.11.1"};
constexpr const char* kHomeLibraryFolder = "lib";
constexpr char kSeparator = '/';
constexpr const char* kSeparators = "/";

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

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool MatchesPattern(const char* pattern, const std::string& dir) {
    return fnmatch(pattern, dir.c_str(), 0) == 0;
}

constexpr const char* kLoaderPlace = "LD_LIBRARY_PATH, /etc/ld.so.cache";
constexpr const char* kClientFile = "libclntsh.so";
constexpr const char* kSearchVariable = "LD_LIBRARY_PATH";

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

namespace {

std::string Folder(const std::string& path) {
    const std::size_t slash = path.find_last_of(kSeparators);
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

#ifndef _WIN32
// The libraries that libclntsh.so of an Instant Client folder or ORACLE_HOME/lib needs from its
// own folder; libaio comes with the system, but some folders carry it too.
constexpr const char* kDependencyPatterns[] = {"libaio.so*", "libclntshcore.so*", "libnnz*.so",
                                               "libmql1.so", "libipc1.so",        "libons.so"};

// Loads the dependencies found in `folder` by their full paths, so that the loader finds them
// when libclntsh.so asks for them by name although the folder is not on its path. One may need
// another: rounds go on while one more loads. The handles stay open: the client is never
// unloaded.
void LoadDependencies(const std::string& folder) {
    static std::set<std::string> loaded;
    std::vector<std::string> waiting;
    for (const char* pattern : kDependencyPatterns) {
        std::unique_ptr<glob_t, GlobFree> g(new glob_t{});
        if (glob(Joined(folder, pattern).c_str(), 0, nullptr, g.get()) != 0) continue;
        for (std::size_t i = 0; i < g->gl_pathc; ++i)
            if (!loaded.count(g->gl_pathv[i])) waiting.emplace_back(g->gl_pathv[i]);
    }
    for (bool progress = true; progress && !waiting.empty();) {
        progress = false;
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (dlopen(it->c_str(), RTLD_NOW | RTLD_LOCAL)) {
                loaded.insert(*it);
                it = waiting.erase(it);
                progress = true;
            } else {
                dlerror();
                ++it;
            }
        }
    }
}

#endif

}  // namespace

std::shared_ptr<const OciLibrary> OciLibrary::Load(const ClientSearch& search) {
    std::unique_ptr<void, LibraryCloser> handle;
    std::string path, lastError;
    // Why each place failed: a file that is there but does not load says why (a dependency
    // missing, a 32-bit library), which a later "no such file" elsewhere must not hide.
    std::map<std::string, std::string> reasons;  // place -> reason
    std::vector<std::string> places;
    auto note = [&](const std::string& place, const std::string& reason, bool found) {
        if (!reasons.count(place)) places.push_back(place);
        if (found || !reasons.count(place)) reasons[place] = reason;
    };
    static std::mutex loading;
    std::lock_guard<std::mutex> guard(loading);
    for (const std::string& candidate : ClientCandidates(search)) {
        const std::string folder = Folder(candidate);
        const bool found = folder.empty() || Exists(candidate);
        if (!folder.empty() && found) LoadDependencies(folder);
        handle.reset(OpenLibrary(candidate));
        if (handle) {
            path = candidate;
            break;
        }
        lastError = LoadError(candidate);
        const std::string place = !search.overridePath.empty() ? "QUILLAN_OCI_LIBRARY " + candidate
                                  : folder.empty()             ? kLoaderPlace
                                                               : folder;
        if (folder.empty() && candidate != kLibraryNames[0]) continue;  // one reason is enough
        note(place, found ? lastError : texts::Format(texts::kOracleClientNoFile, kLibraryNames[0]),
             found && !folder.empty());
    }
    if (!handle) {
        std::string list;
        for (const std::string& place : places) list += "  " + place + ": " + reasons[place] + "\n";
        for (const char* pattern : kInstantClientPatterns)
            if (std::none_of(search.instantClientDirs.begin(), search.instantClientDirs.end(),
                             [&](const std::string& dir) { return MatchesPattern(pattern, dir); }))
                list += std::string("  ") + pattern + ": " + texts::kOracleClientNoFolder + "\n";
        throw EOracleError(0, texts::Format(texts::kOracleClientNotFound, kClientFile, win32::Utf8ToAnsi(list),
                                            kSearchVariable, win32::Utf8ToAnsi(lastError)));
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
    QUILLAN_OCI_BIND(OCIDefineByPos2);
    QUILLAN_OCI_BIND(OCIBindByPos);
    QUILLAN_OCI_BIND(OCITransCommit);
    QUILLAN_OCI_BIND(OCITransRollback);
    QUILLAN_OCI_BIND(OCIRowidToChar);
    QUILLAN_OCI_BIND(OCILobGetLength2);
    QUILLAN_OCI_BIND(OCILobRead2);
    QUILLAN_OCI_BIND(OCILobWrite2);
    QUILLAN_OCI_BIND(OCILobFileOpen);
    QUILLAN_OCI_BIND(OCILobFileClose);
    QUILLAN_OCI_BIND(OCIBreak);
#undef QUILLAN_OCI_BIND
    return library;
}

// The client is never unloaded: it starts threads and registers handlers of its own that may
// outlive the last session, and unloading it under them crashes the process at exit.
OciLibrary::~OciLibrary() = default;

}  // namespace data::ora
