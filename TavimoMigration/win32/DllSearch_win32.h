#pragma once

// Keeps DLLs in the program's folder out of the process: the tool is run from wherever it was
// downloaded to, and a web page can put files there unasked. Called first thing, before anything
// loads a DLL by name.
void RestrictDllSearchToSystemFolder();
