// What a test lays beside a copy of the library in place of its list fetch part: with
// OSA_STAND_IN_ENTRY the part of another build of the library (the same entry point and table
// revision, another version), without it a library that lacks the entry point.

struct PartTable
{
    int revision;
    const char* version;
};

#ifdef OSA_STAND_IN_ENTRY
extern "C" __attribute__((visibility("default"))) const PartTable* osaListFetchPart()
{
    static const PartTable table{2, "0.0.0-another-build"};
    return &table;
}
#else
extern "C" __attribute__((visibility("default"))) int osaNoPartHere()
{
    return 0;
}
#endif
