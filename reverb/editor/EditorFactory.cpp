#include "EditorFactory.h"

// No editor yet: the plug-in reports none to the host.
AEffEditor* createReverbEditor(ReverbPlugin*) { return nullptr; }
