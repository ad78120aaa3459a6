// The fxhost subcommands. Each takes the arguments after the subcommand name
// (argv[0] is the subcommand itself) and returns the process exit code.
#pragma once

namespace fxhost {

int infoCommand(int argc, char** argv);
int renderCommand(int argc, char** argv);
int benchCommand(int argc, char** argv);
int presetCommand(int argc, char** argv);
int plotCommand(int argc, char** argv);
int checkCommand(int argc, char** argv);

} // namespace fxhost
