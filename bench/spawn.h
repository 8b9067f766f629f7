// Starting the programs that a benchmark times: one child at a time, waited
// for, with the environment the bench gives it.
#pragma once

#include <string>
#include <vector>

// This process's environment with each NAME=VALUE of `set` in place of the
// variable of that name, and without the variables named in `drop`.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& drop = {});

// Runs argv[0] (searched in PATH when it has no slash) with `env` and waits
// for it; its exit code, or -1 when it could not start or was killed.
// `stdoutPath` and `stderrPath`, when not empty, receive its standard output
// and its standard error (one file when they name the same).
int SpawnAndWait(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& stdoutPath = {}, const std::string& stderrPath = {});
