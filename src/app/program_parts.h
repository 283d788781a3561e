#pragma once
// What a session of the program has beside its state. The session itself is plain state with
// stand-in services; the program joins its own parts to it here.
namespace fw {

struct Session;

// Every session of the program: the main window's handlers joined to its controls, the start-up
// links (setup read, run, compaction), the graph window's handlers and the radar batch. Tests that drive the
// program's own start-up, window or radar lines call it as the program does.
void joinProgramParts(Session& s);

// The program's services: computations, outside models, the retrievers and the internet session,
// the radar window and the nowcast.
void installProgramServices(Session& s);

}  // namespace fw
