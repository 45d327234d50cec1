#pragma once
// The folder a save of many files writes into, held open for the whole run, one implementation
// per system (TargetFolder.cpp, windows/TargetFolder.cpp). Every file goes in by its name in this
// folder, never by a path, so nothing lands outside it; a link of that name in it is replaced,
// never followed. Errors are the system's codes, which data::FileErrorReason names. Names and
// paths are UTF-8; the unit needs no Qt, so that its tests run wherever the system's calls do.

#include <cstdint>
#include <string>

namespace bulk {

class TargetFolder {
public:
    TargetFolder() = default;
    ~TargetFolder();
    TargetFolder(const TargetFolder&) = delete;
    TargetFolder& operator=(const TargetFolder&) = delete;

    // Opens the folder; 0 or the system's code.
    int Open(const std::string& folder);

    // Whether anything has this name in the folder (a file, a folder, a link).
    bool Exists(const std::string& name) const;

    // A file being written: its hidden name in the folder and its handle (NativeFile.h).
    struct Part {
        std::string name;
        std::intptr_t file = -1;
    };
    // Creates a new hidden file to write a file's content into; 0 or the system's code.
    int Create(Part& part);
    // Flushes the content to disk and closes the file; 0 or the code (closed either way).
    int Finish(Part& part);
    // Gives the hidden file its name: over a file of that name only with `replace`, else failing
    // when one appeared meanwhile; 0 or the code.
    int Place(const Part& part, const std::string& name, bool replace);
    // Closes (when still open) and removes a hidden file that will not be placed.
    void Discard(Part& part);

private:
    std::intptr_t folder_ = -1;
    std::string path_;  // the folder's own path, as the system resolved it when it was opened
};

}  // namespace bulk
