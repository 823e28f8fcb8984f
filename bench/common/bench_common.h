// What every benchmark program needs: starting and timing programs, files of deterministic
// bytes, a free loopback port, the programs of the native build, and the command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Outcome {
  int code = -1;
  double seconds = 0;
  double cpuSeconds = 0;  // user + system, of the process and the children it waited for
  long peakKiB = 0;       // the process's peak resident memory
};

// Runs a program (found on PATH) to its end with extra "NAME=value" environment entries.
Outcome RunTimed(std::vector<std::string> args, const std::vector<std::string>& extraEnv = {});

// Starts a program (found on PATH); with wait, waits for it and gives its exit code, else 0 at
// once. -1 when it cannot be started. started receives its process id.
int Run(std::vector<std::string> args, bool wait = true, int* started = nullptr);

// Runs a shell command; true when it exited with 0.
bool Sh(const std::string& cmd);

// size deterministic bytes for a seed (another seed, other bytes), the file's folders created.
// Ends the program when the file cannot be written.
void FillFile(const std::string& path, size_t size, uint64_t seed);

// A port of 127.0.0.1 that nothing listens on, and whether something answers on one.
uint16_t FreePort();
bool PortAnswers(uint16_t port);

// nginx serving root on 127.0.0.1:port, with its configuration, logs and pid in dir; its
// process id once it answers, -1 when it could not be started.
int StartNginx(const std::string& dir, const std::string& root, uint16_t port);

// A program of the native build's bin/ folder, found from this program's own folder; empty
// when it is not there.
std::string FindProgram(const std::string& name);

// "--name N" of the command line, or def; and whether "--name" is given.
int Arg(int argc, char** argv, const char* name, int def);
bool Flag(int argc, char** argv, const char* name);

}  // namespace bench
