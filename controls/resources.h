#pragma once

// Registers the program's resources (pictures, looks); the library that
// holds them is static, so this must run before they are used.
void initTextbookResources();
