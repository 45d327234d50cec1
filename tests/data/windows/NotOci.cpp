// A DLL named oci.dll that exports no OCI function.
extern "C" __declspec(dllexport) int NotAnOracleClient() { return 0; }
