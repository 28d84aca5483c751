#pragma once
// The engine spreads each recognition over OpenMP threads, as many as the machine has cores, while the
// system recognises on one background thread beside its other work. OpenMP reads its thread limit from
// the environment once, when the process starts; so a program calls this first thing in main(): without
// OMP_THREAD_LIMIT in its environment (or with it empty) it starts itself again, under its own name, the
// same arguments and that limit set to 1
// (a limit the user set is kept). Answers only when nothing needed doing or starting anew failed.

namespace folivan {

void limitRecognitionThreads(char** argv);

}  // namespace folivan
