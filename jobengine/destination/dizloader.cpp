/*
 * Opens a shared library by path and resolves the engine's functions by name into a table indexed
 * by tagDIZFunctionIndex. The constructor does both steps without throwing on failure, so a failed
 * open or a missing symbol shows up later as a null entry. The destructor closes the library,
 * after which pointers taken from the table must not be called.
 */
#include "destination/dizloader.h"

#include <dlfcn.h>

#include <new>

#include "jelog.h"

namespace {
const char kSrc[] = "src/DIZLoader.cpp";
}

#define DIZ_NAME_OF(name, ...) #name,
const char* const DIZLoader::mFunctionNames[DIZF_COUNT] = {DIZ_FUNCTION_TABLE(DIZ_NAME_OF, DIZ_NAME_OF)};
#undef DIZ_NAME_OF

DIZLoader::DIZLoader(const char* path) : mHandle(nullptr), mFunctionTable(nullptr) {
  JEBEGIN();
  JETRACE("call dlopen(). filepath = %s", path);
  // An empty name would give the handle of the program itself.
  if (path && *path) mHandle = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
  if (!mHandle) JEERROR("mHandle is NULL");
  loadDIZFunctionPointers();
  JEEND("end");
}

DIZLoader::~DIZLoader() {
  JETRACE("enter");
  if (mHandle) {
    dlclose(mHandle);
  } else {
    JETRACE("mHandle is NULL");
  }
  if (mFunctionTable) {
    delete[] mFunctionTable;
  } else {
    JETRACE("mFunctionTable is NULL");
  }
  JETRACE("end");
}

void DIZLoader::loadDIZFunctionPointers() {
  mFunctionTable = new (std::nothrow) void*[DIZF_COUNT]();
  if (!mFunctionTable) {
    JEERROR("mFunctionTable is NULL");
    return;
  }
  if (!mHandle) return;
  // Names and indexes come from the same macro table, so entry i belongs to name i; dlsym gives
  // null for a missing name.
  for (int i = 0; i < DIZF_COUNT; ++i) mFunctionTable[i] = dlsym(mHandle, mFunctionNames[i]);
}

void* DIZLoader::getFunctionPointer(tagDIZFunctionIndex index) {
  if (!mFunctionTable || index < 0 || index >= DIZF_COUNT) return nullptr;
  return mFunctionTable[index];
}

void* DIZLoader::operator[](tagDIZFunctionIndex index) { return getFunctionPointer(index); }
