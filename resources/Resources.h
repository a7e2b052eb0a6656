#pragma once
// The program's embedded resources, among them the application icon at
// ":/icons/MAINICON.ico" (nine images, 16 to 256 px).
//
// They live in the static library pwresources. When built with CMake, their
// registration is linked into whatever links pwresources; a program linked
// some other way, where the linker may drop the unreferenced registration,
// must call InitResources once before the first use. Further calls do nothing.

void InitResources();
