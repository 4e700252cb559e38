#pragma once

// The flags through which the windows hand work to each other. They only
// move forward within a run.
extern bool logout;         // true once the administrator has logged in
extern unsigned char mtype; // category being administered: 0 before first use, then 1, 2, 3
extern unsigned char modif; // entry editor's mode: 0 before first use, then addMode or editMode

// The entry editor's modes.
constexpr unsigned char addMode = 1;
constexpr unsigned char editMode = 2;
