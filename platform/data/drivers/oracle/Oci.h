/*
 * Gives the driver OCI's vocabulary without Oracle's headers. It supplies fixed-width aliases for
 * the interface's scalar types, opaque handle types that are only ever held by pointer, the
 * numbers passed to and returned by the calls, and C-linkage function pointer types, one per call.
 * Symbols found in the loaded library are cast to these pointer types. Each parameter's width and
 * type must therefore match the documented signature exactly, since no compiler check compares
 * them. Handles are made and freed with OCIHandleAlloc and OCIHandleFree, descriptors with
 * OCIDescriptorAlloc and OCIDescriptorFree, each given the kind of what it holds.
 */
#pragma once
// The part of the Oracle Call Interface this driver uses, declared from Oracle's published OCI
// documentation (types, handle and descriptor kinds, attributes, return codes and the function
// signatures). No Oracle header is part of the build: the client library is loaded at run time and
// each function is looked up by name. OCI_FUNCTIONS.md beside this file names the documentation
// page each declaration follows.

#include <cstddef>
#include <cstdint>

namespace oci {

// Scalar types of the interface.
using ub1 = std::uint8_t;
using sb1 = std::int8_t;
using ub2 = std::uint16_t;
using sb2 = std::int16_t;
using ub4 = std::uint32_t;
using sb4 = std::int32_t;
using sword = int;
using sb8 = std::int64_t;
using oraub8 = std::uint64_t;
using OraText = unsigned char;

// Opaque handles and descriptors.
struct OCIEnv;
// Most calls take an error handle; after a failure its message is read with OCIErrorGet, passing
// OCI_HTYPE_ERROR as the type.
struct OCIError;
// Filled by OCILogon2 and ended by OCILogoff; executing, committing, rolling back and every LOB
// call run on it.
struct OCISvcCtx;
// Made by OCIStmtPrepare2; a statement prepared that way is given back with OCIStmtRelease, with
// the same key, not with OCIHandleFree.
struct OCIStmt;
// Bind and define handles come from OCIBindByPos and OCIDefineByPos(2) and belong to their
// statement.
struct OCIBind;
struct OCIDefine;
// Got by OCIParamGet at a 1-based position and read with OCIAttrGet as OCI_DTYPE_PARAM.
struct OCIParam;
struct OCISnapshot;
// A BFILE's locator has this type too, as OCILobFileOpen and OCILobFileClose show, but it is
// allocated as OCI_DTYPE_FILE rather than OCI_DTYPE_LOB.
struct OCILobLocator;
// Allocated as OCI_DTYPE_ROWID; OCIRowidToChar writes it out as text, taking the buffer's size in
// outbflp and returning the length written there.
struct OCIRowid;

// Return codes.
inline constexpr sword OCI_SUCCESS = 0;
// Success too, with a warning that OCIErrorGet can read.
inline constexpr sword OCI_SUCCESS_WITH_INFO = 1;
// A piecewise operation is waiting for its next piece.
inline constexpr sword OCI_NEED_DATA = 99;
// A fetch returns this once no rows remain.
inline constexpr sword OCI_NO_DATA = 100;
inline constexpr sword OCI_ERROR = -1;
inline constexpr sword OCI_INVALID_HANDLE = -2;

// Modes.
inline constexpr ub4 OCI_DEFAULT = 0x00000000;
// An environment made in this mode lets its handles be used from more than one thread.
inline constexpr ub4 OCI_THREADED = 0x00000001;
// Shares the value 1 with OCI_THREADED, but it is OCIStmtPrepare2's language argument, not a mode.
inline constexpr ub4 OCI_NTV_SYNTAX = 1;
// OCIStmtExecute in this mode describes a query's columns without running it.
inline constexpr ub4 OCI_DESCRIBE_ONLY = 0x00000010;
// A ub2, as OCIStmtFetch2's orientation parameter is.
inline constexpr ub2 OCI_FETCH_NEXT = 0x00000002;

// Handle and descriptor kinds.
inline constexpr ub4 OCI_HTYPE_ENV = 1;
// The same kind must be passed to the free call as to the alloc call.
inline constexpr ub4 OCI_HTYPE_ERROR = 2;
inline constexpr ub4 OCI_HTYPE_SVCCTX = 3;
inline constexpr ub4 OCI_HTYPE_STMT = 4;
inline constexpr ub4 OCI_HTYPE_BIND = 5;
inline constexpr ub4 OCI_HTYPE_DEFINE = 6;
// The handle behind a service context's OCI_ATTR_SESSION.
inline constexpr ub4 OCI_HTYPE_SESSION = 9;
inline constexpr ub4 OCI_DTYPE_LOB = 50;
inline constexpr ub4 OCI_DTYPE_PARAM = 53;
inline constexpr ub4 OCI_DTYPE_ROWID = 54;
inline constexpr ub4 OCI_DTYPE_FILE = 56;

// Attributes.
inline constexpr ub4 OCI_ATTR_DATA_SIZE = 1;
// An attribute number is read together with the handle kind given to OCIAttrGet or OCIAttrSet,
// which is why 7 means one thing on a describe and another on a service context.
inline constexpr ub4 OCI_ATTR_DATA_TYPE = 2;
inline constexpr ub4 OCI_ATTR_NAME = 4;
// Precision and scale describe a NUMBER column.
inline constexpr ub4 OCI_ATTR_PRECISION = 5;
inline constexpr ub4 OCI_ATTR_SCALE = 6;
inline constexpr ub4 OCI_ATTR_IS_NULL = 7;
inline constexpr ub4 OCI_ATTR_SESSION = 7;  // of a service context: its user session handle
inline constexpr ub4 OCI_ATTR_TYPE_NAME = 8;
// Rows fetched or changed so far by a statement, while OCI_ATTR_ROWS_FETCHED counts those of the
// last fetch call only.
inline constexpr ub4 OCI_ATTR_ROW_COUNT = 9;
// Rows the client fetches ahead of the caller per round trip.
inline constexpr ub4 OCI_ATTR_PREFETCH_ROWS = 11;
// The number of columns a described query returns.
inline constexpr ub4 OCI_ATTR_PARAM_COUNT = 18;
inline constexpr ub4 OCI_ATTR_ROWID = 19;
inline constexpr ub4 OCI_ATTR_STMT_TYPE = 24;
// A column whose form is SQLCS_NCHAR holds national character text.
inline constexpr ub4 OCI_ATTR_CHARSET_FORM = 32;
inline constexpr ub4 OCI_ATTR_ROWS_FETCHED = 197;
// A length in characters, where OCI_ATTR_DATA_SIZE gives bytes.
inline constexpr ub4 OCI_ATTR_CHAR_SIZE = 286;
inline constexpr ub4 OCI_ATTR_MODULE = 366;  // of a user session: V$SESSION.MODULE

// Statement kinds (OCI_ATTR_STMT_TYPE).
inline constexpr ub2 OCI_STMT_SELECT = 1;

// Piece flags of piecewise LOB operations.
inline constexpr ub1 OCI_ONE_PIECE = 0;
// Piece flags go with OCI_NEED_DATA, first to last, when a LOB moves in several parts.
inline constexpr ub1 OCI_FIRST_PIECE = 1;
inline constexpr ub1 OCI_NEXT_PIECE = 2;
inline constexpr ub1 OCI_LAST_PIECE = 3;

// BFILE open mode.
inline constexpr ub1 OCI_FILE_READONLY = 1;

// Character sets and forms.
inline constexpr ub2 AL32UTF8 = 873;
// Passed to OCIEnvNlsCreate as charset and ncharset, this makes the text the environment exchanges
// UTF-8.
inline constexpr ub1 SQLCS_IMPLICIT = 1;
// The csfrm of a LOB call on national character data.
inline constexpr ub1 SQLCS_NCHAR = 2;

// External data types (and the internal type codes a describe reports).
inline constexpr ub2 SQLT_CHR = 1;   // VARCHAR2, NVARCHAR2
inline constexpr ub2 SQLT_NUM = 2;   // NUMBER, FLOAT
inline constexpr ub2 SQLT_INT = 3;   // native signed integer
inline constexpr ub2 SQLT_STR = 5;   // null-terminated text
inline constexpr ub2 SQLT_LNG = 8;   // LONG
inline constexpr ub2 SQLT_RID = 11;  // ROWID in a describe
inline constexpr ub2 SQLT_DAT = 12;  // DATE
inline constexpr ub2 SQLT_BIN = 23;  // RAW
inline constexpr ub2 SQLT_LBI = 24;  // LONG RAW
inline constexpr ub2 SQLT_LVC = 94;  // text with a four-byte length in front
inline constexpr ub2 SQLT_LVB = 95;  // bytes with a four-byte length in front
inline constexpr ub2 SQLT_AFC = 96;  // CHAR, NCHAR
inline constexpr ub2 SQLT_IBFLOAT = 100;
inline constexpr ub2 SQLT_IBDOUBLE = 101;
// A define asks for this code into an OCIRowid descriptor to fetch a ROWID column.
inline constexpr ub2 SQLT_RDD = 104;  // ROWID descriptor
inline constexpr ub2 SQLT_NTY = 108;  // object type (XMLTYPE, SDO_GEOMETRY, a user's type)
inline constexpr ub2 SQLT_REF = 110;
inline constexpr ub2 SQLT_JSON = 119;
inline constexpr ub2 SQLT_VEC = 127;  // VECTOR
inline constexpr ub2 SQLT_INTERVAL_YM = 189;
inline constexpr ub2 SQLT_INTERVAL_DS = 190;
inline constexpr ub2 SQLT_BOL = 252;  // BOOLEAN
// CLOB, BLOB and BFILE values are defined as LOB locators, read through the OCILob calls.
inline constexpr ub2 SQLT_CLOB = 112;
inline constexpr ub2 SQLT_BLOB = 113;
inline constexpr ub2 SQLT_BFILEE = 114;
inline constexpr ub2 SQLT_TIMESTAMP = 187;
inline constexpr ub2 SQLT_TIMESTAMP_TZ = 188;
inline constexpr ub2 SQLT_TIMESTAMP_LTZ = 232;

// The functions, as pointer types of their documented signatures.
extern "C" {
using OCICallbackLobRead2 = sb4 (*)(void* ctxp, const void* bufp, oraub8 len, ub1 piece,
                                    void** changed_bufpp, oraub8* changed_lenp);
using OCICallbackLobWrite2 = sb4 (*)(void* ctxp, void* bufp, oraub8* lenp, ub1* piecep,
                                     void** changed_bufpp, oraub8* changed_lenp);
using OCIEnvNlsCreate_t = sword (*)(OCIEnv** envhpp, ub4 mode, void* ctxp,
                                    void* (*malocfp)(void* ctxp, std::size_t size),
                                    void* (*ralocfp)(void* ctxp, void* memptr, std::size_t newsize),
                                    void (*mfreefp)(void* ctxp, void* memptr),
                                    std::size_t xtramemsz, void** usrmempp, ub2 charset,
                                    ub2 ncharset);
using OCIHandleAlloc_t = sword (*)(const void* parenth, void** hndlpp, ub4 type,
                                   std::size_t xtramem_sz, void** usrmempp);
using OCIHandleFree_t = sword (*)(void* hndlp, ub4 type);
using OCIDescriptorAlloc_t = sword (*)(const void* parenth, void** descpp, ub4 type,
                                       std::size_t xtramem_sz, void** usrmempp);
using OCIDescriptorFree_t = sword (*)(void* descp, ub4 type);
using OCIErrorGet_t = sword (*)(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep,
                                OraText* bufp, ub4 bufsiz, ub4 type);
using OCILogon2_t = sword (*)(OCIEnv* envhp, OCIError* errhp, OCISvcCtx** svchp,
                              const OraText* username, ub4 uname_len, const OraText* password,
                              ub4 passwd_len, const OraText* dbname, ub4 dbname_len, ub4 mode);
using OCILogoff_t = sword (*)(OCISvcCtx* svchp, OCIError* errhp);
using OCIAttrGet_t = sword (*)(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep,
                               ub4 attrtype, OCIError* errhp);
using OCIAttrSet_t = sword (*)(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size,
                               ub4 attrtype, OCIError* errhp);
using OCIStmtPrepare2_t = sword (*)(OCISvcCtx* svchp, OCIStmt** stmthp, OCIError* errhp,
                                    const OraText* stmttext, ub4 stmt_len, const OraText* key,
                                    ub4 keylen, ub4 language, ub4 mode);
using OCIStmtRelease_t = sword (*)(OCIStmt* stmthp, OCIError* errhp, const OraText* key, ub4 keylen,
                                   ub4 mode);
using OCIStmtExecute_t = sword (*)(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters,
                                   ub4 rowoff, const OCISnapshot* snap_in, OCISnapshot* snap_out,
                                   ub4 mode);
using OCIStmtFetch2_t = sword (*)(OCIStmt* stmthp, OCIError* errhp, ub4 nrows, ub2 orientation,
                                  sb4 fetchOffset, ub4 mode);
using OCIParamGet_t = sword (*)(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp,
                                ub4 pos);
using OCIDefineByPos_t = sword (*)(OCIStmt* stmtp, OCIDefine** defnpp, OCIError* errhp,
                                   ub4 position, void* valuep, sb4 value_sz, ub2 dty, void* indp,
                                   ub2* rlenp, ub2* rcodep, ub4 mode);
using OCIDefineByPos2_t = sword (*)(OCIStmt* stmtp, OCIDefine** defnpp, OCIError* errhp,
                                    ub4 position, void* valuep, sb8 value_sz, ub2 dty, void* indp,
                                    ub4* rlenp, ub2* rcodep, ub4 mode);
using OCIBindByPos_t = sword (*)(OCIStmt* stmtp, OCIBind** bindpp, OCIError* errhp, ub4 position,
                                 void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* alenp,
                                 ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode);
using OCITransCommit_t = sword (*)(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
using OCITransRollback_t = sword (*)(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
using OCIRowidToChar_t = sword (*)(OCIRowid* rowidDesc, OraText* outbfp, ub2* outbflp,
                                   OCIError* errhp);
using OCILobGetLength2_t = sword (*)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                     oraub8* lenp);
using OCILobRead2_t = sword (*)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                oraub8* byte_amtp, oraub8* char_amtp, oraub8 offset, void* bufp,
                                oraub8 bufl, ub1 piece, void* ctxp, OCICallbackLobRead2 cbfp,
                                ub2 csid, ub1 csfrm);
using OCILobWrite2_t = sword (*)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                 oraub8* byte_amtp, oraub8* char_amtp, oraub8 offset, void* bufp,
                                 oraub8 buflen, ub1 piece, void* ctxp, OCICallbackLobWrite2 cbfp,
                                 ub2 csid, ub1 csfrm);
using OCILobFileOpen_t = sword (*)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep,
                                   ub1 mode);
using OCILobFileClose_t = sword (*)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep);
using OCIBreak_t = sword (*)(void* hndlp, OCIError* errhp);
}

}  // namespace oci
