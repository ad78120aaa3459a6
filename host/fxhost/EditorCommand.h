// fxhost editor PLUGIN ...: opens a plug-in's editor. Same conventions as the
// other subcommands (argv[0] is "editor"; returns the exit code).
#pragma once

int editorCommand(int argc, char** argv);
