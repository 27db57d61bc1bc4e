// The NPA request library libdevproto: an outside library of the printer
// maker, loaded by the print filter (global symbols) before libhostdev,
// which binds these functions by name. This header is the one declaration
// of that boundary.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// A block of `size` bytes that free() accepts, or null.
void* npalib_allocate(unsigned int size);
// Releases a block from npalib_allocate or from a builder.
void npalib_free(void* block);

// Request builders: each returns a complete NPA frame that the caller owns
// (release with npalib_free). The length field tells how many bytes follow.
unsigned char* npalib_createDataLoopBack(void);
unsigned char* npalib_createFWversion(void);
unsigned char* npalib_createStartJob(void);
unsigned char* npalib_createSerialNumber(void);
unsigned char* npalib_createQueryAll(void);
unsigned char* npalib_createClearPaperOut(void);
unsigned char* npalib_createPowerOn(void);               // caller writes offset 7
unsigned char* npalib_createLockUnlock(void);            // offset 7
unsigned char* npalib_createExtendedLock(void);          // offsets 7..15
unsigned char* npalib_createSetupJobParameters(void);    // offsets 8..11
unsigned char* npalib_createRegisterForAlerts(void);     // offset 8
unsigned char* npalib_createEndJob(void);                // offsets 7..8
unsigned char* npalib_createQueryJobsCompleted(void);    // offsets 8..9; command 0x05, sub-command 0x02
unsigned char* npalib_createQueryPaperStatus(void);      // offset 9
unsigned char* npalib_createCocoData(void);              // offsets 8..9
unsigned char* npalib_createPageCount(void);             // offsets 9..12
unsigned char* npalib_createHostNameListSet(void);       // offsets 13..38
unsigned char* npalib_createHBN3AddHost(void);           // HBN3 frame; the caller writes from offset 20

// A print-data frame buffer of `size` bytes (offsets 0, 3, 4, 5 filled), or null.
unsigned char* npalib_createNPAPrintData(unsigned int size);

// Maintenance blocks: printer data and its length, released with npalib_free.
unsigned char* npalib_createAlignmentData(int* length);
unsigned char* npalib_createCleanNozzleData(int* length);
unsigned char* npalib_createDeepCleanData(int* length);
unsigned char* npalib_createFWTestPageData(int* length);
unsigned char* npalib_createCharacterSupportGetData(int* length);

#ifdef __cplusplus
}
#endif
