// A module whose version record holds a revision, for the version tests.
extern "C" int qanVersionedModule() { return 0; }
