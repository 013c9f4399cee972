// The factory reset's observers register themselves during static initialisation, but nothing in
// the program calls them: without this reference the linker would leave their object file out of
// the results library, and the program would hold no observer at all.
#include "results/VirginizeResultHistory.h"

extern CInstrumentVirginizeObserver* const FactoryResetObservers[] = {&VirginizeInstrumentSettings,
                                                                      &VirginizeResultHistory};
