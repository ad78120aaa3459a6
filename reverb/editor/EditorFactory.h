// Where the reverb plug-in gets its editor. The plug-in owns what this returns;
// null means the plug-in has no editor.
#pragma once

class AEffEditor;
class ReverbPlugin;

AEffEditor* createReverbEditor(ReverbPlugin* plugin);
