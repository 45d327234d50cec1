#include "platform/data/drivers/oracle/OciLibrary.h"

#include <dlfcn.h>
#include <glob.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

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

std::shared_ptr<const OciLibrary> OciLibrary::Load(const ClientSearch& search) {
    std::unique_ptr<void, LibraryCloser> handle;
    std::string path, lastError;
    for (const std::string& candidate : ClientCandidates(search)) {
        handle.reset(dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL));
        if (handle) {
            path = candidate;
            break;
        }
        const char* why = dlerror();
        lastError = why ? why : candidate;
    }
    if (!handle) {
        std::string places;
        if (!search.overridePath.empty())
            places += "  QUILLAN_OCI_LIBRARY: " + search.overridePath + "\n";
        if (!search.oracleHome.empty())
            places += "  ORACLE_HOME: " + Joined(search.oracleHome, "lib") + "\n";
        places += "  LD_LIBRARY_PATH: " + Env("LD_LIBRARY_PATH") + "\n  /etc/ld.so.cache\n";
        for (const char* pattern : kInstantClientPatterns)
            places += std::string("  ") + pattern + "\n";
        throw EOracleError(0, texts::Format(texts::kOracleClientNotFound, win32::Utf8ToAnsi(places),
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
