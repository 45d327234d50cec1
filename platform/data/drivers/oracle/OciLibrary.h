#pragma once
// The Oracle client library, found and loaded at run time. Holding an OciLibrary keeps the library
// loaded; every OCI function the driver calls is looked up once, when it is loaded.

#include <memory>
#include <string>
#include <vector>

#include "platform/data/drivers/oracle/Oci.h"

namespace data::ora {

// Where the client library is looked for, in order: the override (a file), ORACLE_HOME/lib, the
// loader's own search (LD_LIBRARY_PATH, ld.so.cache), then the folders where Instant Client is
// usually unpacked or installed. Each place is tried with the plain name and the versioned names
// that Instant Client ships without the symbolic link.
struct ClientSearch {
    std::string overridePath;  // QUILLAN_OCI_LIBRARY: a library file to use instead
    std::string oracleHome;    // ORACLE_HOME
    std::vector<std::string> instantClientDirs;  // found on this machine, see InstantClientDirs()
};

// The search of this process: its environment and the Instant Client folders present.
ClientSearch ClientSearchFromEnvironment();
// The usual Instant Client folders that exist here (/opt/oracle/instantclient_*,
// /usr/lib/oracle/*/client64/lib, ...), newest version first.
std::vector<std::string> InstantClientDirs();
// The file names to pass to dlopen, in order (a bare name lets the loader search).
std::vector<std::string> ClientCandidates(const ClientSearch& search);

struct OciFunctions {
    oci::OCIEnvNlsCreate_t OCIEnvNlsCreate = nullptr;
    oci::OCIHandleAlloc_t OCIHandleAlloc = nullptr;
    oci::OCIHandleFree_t OCIHandleFree = nullptr;
    oci::OCIDescriptorAlloc_t OCIDescriptorAlloc = nullptr;
    oci::OCIDescriptorFree_t OCIDescriptorFree = nullptr;
    oci::OCIErrorGet_t OCIErrorGet = nullptr;
    oci::OCILogon2_t OCILogon2 = nullptr;
    oci::OCILogoff_t OCILogoff = nullptr;
    oci::OCIAttrGet_t OCIAttrGet = nullptr;
    oci::OCIAttrSet_t OCIAttrSet = nullptr;
    oci::OCIStmtPrepare2_t OCIStmtPrepare2 = nullptr;
    oci::OCIStmtRelease_t OCIStmtRelease = nullptr;
    oci::OCIStmtExecute_t OCIStmtExecute = nullptr;
    oci::OCIStmtFetch2_t OCIStmtFetch2 = nullptr;
    oci::OCIParamGet_t OCIParamGet = nullptr;
    oci::OCIDefineByPos_t OCIDefineByPos = nullptr;
    oci::OCIDefineByPos2_t OCIDefineByPos2 = nullptr;
    oci::OCIBindByPos_t OCIBindByPos = nullptr;
    oci::OCITransCommit_t OCITransCommit = nullptr;
    oci::OCITransRollback_t OCITransRollback = nullptr;
    oci::OCIRowidToChar_t OCIRowidToChar = nullptr;
    oci::OCILobGetLength2_t OCILobGetLength2 = nullptr;
    oci::OCILobRead2_t OCILobRead2 = nullptr;
    oci::OCILobWrite2_t OCILobWrite2 = nullptr;
    oci::OCILobFileOpen_t OCILobFileOpen = nullptr;
    oci::OCILobFileClose_t OCILobFileClose = nullptr;
    oci::OCIBreak_t OCIBreak = nullptr;
};

class OciLibrary {
public:
    // Loads the first candidate that loads. Throws EOracleError naming every place looked at and
    // how to install the client when none does, or naming the function a client lacks.
    static std::shared_ptr<const OciLibrary> Load(const ClientSearch& search);

    ~OciLibrary();
    OciLibrary(const OciLibrary&) = delete;
    OciLibrary& operator=(const OciLibrary&) = delete;

    const OciFunctions& Api() const noexcept { return api_; }
    const std::string& Path() const noexcept { return path_; }

private:
    OciLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void* handle_;
    std::string path_;
    OciFunctions api_;
};

}  // namespace data::ora
