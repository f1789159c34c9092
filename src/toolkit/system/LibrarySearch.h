#pragma once

// Keeps the process from loading code out of the folder it was started in. polymark runs in the
// folder of the photograph, often Downloads, where anyone can leave a DLL under the name of one
// that something asks for by name only. Called first thing in main, before anything loads a
// library on demand. On Windows, from then on libraries are looked for beside the program and
// in the system folder only; elsewhere the loader never looks in the working folder anyway.
void RestrictLibrarySearch();
