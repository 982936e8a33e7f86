#pragma once

struct RunState;

// At start-up: a journal left in the board folder means an earlier commit
// did not finish.  Puts the board back from it (or drops it when it was
// never completed), removes a leftover rebuilt file, and says so on the
// screen.  Leaves everything alone while another run holds the board.
void RecoverBoard(RunState& run);
