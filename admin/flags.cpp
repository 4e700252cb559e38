/*
 * Defines the flags, all unset until a window writes them.
 */
#include "admin/flags.h"

bool logout = false;
unsigned char mtype = 0;
unsigned char modif = 0;
