#include "EditorCommand.h"

#include <cstdio>

int editorCommand(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "fxhost editor: not available in this build\n");
    return 2;
}
