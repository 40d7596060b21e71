#pragma once
// The colour scheme pages are told the user prefers (prefers-color-scheme).
// The engine takes it once, when it starts; a later call changes nothing.

namespace EngineColorScheme {
void preferDark(bool dark);
}
