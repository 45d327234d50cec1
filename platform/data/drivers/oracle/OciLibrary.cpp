#include "platform/data/drivers/oracle/OciLibrary.h"

#include <dlfcn.h>
#include <fnmatch.h>
#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/data/DataTexts.h"
#include "platform/data/OracleError.h"
#include "platform/data/drivers/oracle/OracleTexts.h"
#include "platform/win32/CodePage.h"

namespace data::ora {

namespace {

// Instant Client ships the library under its release's name; the unversioned link is made by the
// installer or by hand, and is often missing.
constexpr const char* kLibraryNames[] = {
    "libclntsh.so",      "libclntsh.so.23.1", "libclntsh.so.21.1", "libclntsh.so.19.1",
    "libclntsh.so.18.1", "libclntsh.so.12.1", "libclntsh.so.11.1"};

constexpr const char* kInstantClientPatterns[] = {
    "/opt/oracle/instantclient*", "/opt/instantclient*", "/usr/lib/oracle/*/client64/lib",
    "/usr/local/lib/instantclient*", "/usr/lib/instantclient*"};

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string Joined(std::string dir, const char* name) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + "/" + name;
}

struct GlobFree {
    void operator()(glob_t* g) const noexcept {
        globfree(g);
        delete g;
    }
};

struct LibraryCloser {
    void operator()(void* handle) const noexcept { dlclose(handle); }
};

}  // namespace

std::vector<std::string> InstantClientDirs() {
    std::vector<std::string> dirs;
    for (const char* pattern : kInstantClientPatterns) {
        std::unique_ptr<glob_t, GlobFree> g(new glob_t{});
        if (glob(pattern, GLOB_ONLYDIR, nullptr, g.get()) != 0) continue;
        std::vector<std::string> found(g->gl_pathv, g->gl_pathv + g->gl_pathc);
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
    if (!search.oracleHome.empty()) inFolder(Joined(search.oracleHome, "lib"));
    for (const char* name : kLibraryNames) candidates.emplace_back(name);
    for (const std::string& dir : search.instantClientDirs) inFolder(dir);
    return candidates;
}

namespace {

// The libraries that libclntsh.so of an Instant Client folder or ORACLE_HOME/lib needs from its
// own folder; libaio comes with the system, but some folders carry it too.
constexpr const char* kDependencyPatterns[] = {"libaio.so*", "libclntshcore.so*", "libnnz*.so",
                                               "libmql1.so", "libipc1.so",        "libons.so"};

std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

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

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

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
        handle.reset(dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL));
        if (handle) {
            path = candidate;
            break;
        }
        const char* why = dlerror();
        lastError = why ? why : candidate;
        const std::string place = !search.overridePath.empty() ? "QUILLAN_OCI_LIBRARY " + candidate
                                  : folder.empty()             ? "LD_LIBRARY_PATH, /etc/ld.so.cache"
                                                               : folder;
        if (folder.empty() && candidate != kLibraryNames[0]) continue;  // one reason is enough
        note(place, found ? lastError : texts::Format(texts::kOracleClientNoFile, "libclntsh.so"),
             found && !folder.empty());
    }
    if (!handle) {
        std::string list;
        for (const std::string& place : places) list += "  " + place + ": " + reasons[place] + "\n";
        for (const char* pattern : kInstantClientPatterns)
            if (std::none_of(
                    search.instantClientDirs.begin(), search.instantClientDirs.end(),
                    [&](const std::string& dir) { return fnmatch(pattern, dir.c_str(), 0) == 0; }))
                list += std::string("  ") + pattern + ": " + texts::kOracleClientNoFolder + "\n";
        throw EOracleError(0, texts::Format(texts::kOracleClientNotFound, win32::Utf8ToAnsi(list),
                                            win32::Utf8ToAnsi(lastError)));
    }

    std::shared_ptr<OciLibrary> library(new OciLibrary(handle.release(), path));
    OciFunctions& f = library->api_;
    auto bind = [&](auto& slot, const char* name) {
        void* symbol = dlsym(library->handle_, name);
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
#undef QUILLAN_OCI_BIND
    return library;
}

// The client is never unloaded: it starts threads and registers handlers of its own that may
// outlive the last session, and unloading it under them crashes the process at exit.
OciLibrary::~OciLibrary() = default;

}  // namespace data::ora
