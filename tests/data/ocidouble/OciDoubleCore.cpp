// The stand-in client's companion library, as Instant Client ships libclntshcore beside
// libclntsh: the double needs it, and only the folder it lies in holds it (no run path, not on
// the loader's path), so the double loads only when its dependencies are loaded from its folder.

extern "C" __attribute__((visibility("default"))) const char* QuillanOciDoubleRowIdDigits() {
    return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}
