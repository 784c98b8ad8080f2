#pragma once
// Two measurements of this process for the benchmarks; −1 when the system does not answer.

namespace ProcessProbe {

// Seconds since the process started.
double sinceLaunch();
// Memory the process holds that no file backs (anonymous and shared resident memory, and swap), in MiB.
double footprintMB();

} // namespace ProcessProbe
