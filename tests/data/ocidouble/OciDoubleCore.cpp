// The stand-in client's companion library, as Instant Client ships libclntshcore beside
// libclntsh: the double needs it, and only the folder it lies in holds it (no run path, not on
// the loader's path), so the double loads only when its dependencies are loaded from its folder.

#ifdef _WIN32
#define QUILLAN_EXPORT __declspec(dllexport)
#else
#define QUILLAN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" QUILLAN_EXPORT const char* QuillanOciDoubleRowIdDigits() {
    return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}
