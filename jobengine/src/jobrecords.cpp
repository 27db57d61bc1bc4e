// Key functions of the abstract records: their vtables and type information
// are emitted here, once per deliverable that compiles the job records.
#include "jobengine/pagedata.h"
#include "jobengine/printingoptions.h"

PrintingOptions::~PrintingOptions() {}

PageData::~PageData() {}
