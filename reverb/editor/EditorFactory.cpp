/*
 * Creates the editor without throwing, so a failed allocation returns null.
 */
#include "EditorFactory.h"

#include <new>

#include "ReverbEditor.h"
#include "reverb/ReverbPlugin.h"

AEffEditor* createReverbEditor(ReverbPlugin* plugin) { return new (std::nothrow) ReverbEditor(plugin); }
