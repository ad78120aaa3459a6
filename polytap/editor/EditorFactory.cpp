#include "EditorFactory.h"

#include <new>

#include "PolytapEditor.h"

namespace polytap {

EditorParts createEditor(PolytapPlugin& plugin)
{
    EditorParts parts;
    PolytapEditor* editor = new (std::nothrow) PolytapEditor(&plugin);
    parts.editor = editor;
    parts.notifications = editor;
    return parts;
}

} // namespace polytap
