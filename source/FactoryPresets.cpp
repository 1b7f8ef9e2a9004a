#include "PluginProcessor.h"

void QuillonProcessor::preset (int) {}
