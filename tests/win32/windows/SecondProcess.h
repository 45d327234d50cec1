#pragma once
// A program of this folder run as a second process of the session, asked one line at a time on
// its standard input and answering one line on its standard output.

#include <memory>
#include <string>

class SecondProcess {
public:
    // Starts `program` from the folder of the running test and reads its first line, "ready".
    explicit SecondProcess(const std::string& program);
    ~SecondProcess();
    SecondProcess(const SecondProcess&) = delete;
    SecondProcess& operator=(const SecondProcess&) = delete;

    std::string Ask(const std::string& question);

    // Closes its input and waits for it to end, without it releasing or closing anything.
    void End();

private:
    struct Pipes;
    std::unique_ptr<Pipes> pipes_;
};
